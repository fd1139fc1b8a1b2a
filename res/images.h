// The pictures compiled into logmon: the tool images of the buttons and the window icon.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/string.h>

// The tool image compiled in under `name` ("delete.xpm", "icon_collapse_all.xpm", "copy.xpm",
// "redo.xpm", "action_stop.xpm", "vim.xpm", "vim_script.xpm"; the whole name, case-sensitive), or
// wxNullBitmap for any other name.
wxBitmap ToolImage(const wxString& name);

// The 128 x 128 window icon compiled into the program.
wxIcon AppIcon();
