#pragma once

struct WindowPlacement {
    int width, height, x, y;
};

// The main window's restored geometry on a display of displayWidth x displayHeight: each side is
// the display's times the golden ratio (truncated), and the window is centred.
WindowPlacement PlaceMainWindow(int displayWidth, int displayHeight);
