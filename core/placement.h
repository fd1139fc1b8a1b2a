#pragma once

struct WindowPlacement {
    int width, height, x, y, sash;
};

// The main window's restored geometry on a display of displayWidth x displayHeight: each side is
// the display's times the golden ratio (truncated), the window is centred, and the sash sits at
// half the display's width.
WindowPlacement PlaceMainWindow(int displayWidth, int displayHeight);
