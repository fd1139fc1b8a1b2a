#include "res/images.h"

#include "res/app_icon.h"

#include <wx/image.h>
#include <wx/imagpng.h>

// The tool images, drawn by res/make_images.py.
#include "res/action_stop.xpm"
#include "res/copy.xpm"
#include "res/delete.xpm"
#include "res/icon_collapse_all.xpm"
#include "res/redo.xpm"
#include "res/vim.xpm"
#include "res/vim_script.xpm"

namespace {

struct NamedImage {
    const char* name;
    const char* const* xpm;
};

const NamedImage kToolImages[] = {
    {"delete.xpm", delete_xpm},
    {"icon_collapse_all.xpm", icon_collapse_all_xpm},
    {"copy.xpm", copy_xpm},
    {"redo.xpm", redo_xpm},
    {"action_stop.xpm", action_stop_xpm},
    {"vim.xpm", vim_xpm},
    {"vim_script.xpm", vim_script_xpm},
};

} // namespace

wxBitmap ToolImage(const wxString& name) {
    for (const NamedImage& image : kToolImages) {
        if (name == image.name) {
            return wxBitmap(image.xpm);
        }
    }
    return wxNullBitmap;
}

wxIcon AppIcon() {
    // wxBitmap::NewFromPNGData reads the bytes through wxImage, which on GTK needs the PNG
    // handler; it is added here if the program has not added it yet.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap::NewFromPNGData(kAppIconPng, sizeof kAppIconPng));
    return icon;
}
