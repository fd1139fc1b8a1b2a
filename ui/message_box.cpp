#include "ui/message_box.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <cstring>
#include <dlfcn.h>

namespace {

// wxGTK leaves a message box untitled when its caption is the default "Message", as GNOME's
// guidelines ask; logmon's boxes are to say "Message" like their caption. A hook on every
// widget's "map" gives an untitled message dialog that title before the window manager sees it.
// The few GLib and GTK functions it needs are taken from the toolkit the program already runs on,
// so that building needs no GTK headers; without them the boxes just stay untitled.
struct GtkTitleFunctions {
    using GType = size_t;
    using Hook = int (*)(void* hint, unsigned count, const void* values, void* data);
    GType (*widgetType)();
    GType (*messageDialogType)();
    unsigned (*signalLookup)(const char* name, GType type);
    unsigned long (*addEmissionHook)(unsigned signal, uint32_t detail, Hook hook, void* data,
                                     void (*destroy)(void*));
    void* (*valueGetObject)(const void* value);
    int (*instanceIsA)(void* instance, GType type);
    const char* (*windowGetTitle)(void* window);
    void (*windowSetTitle)(void* window, const char* title);

    bool Load() {
        return Find(widgetType, "gtk_widget_get_type") &&
               Find(messageDialogType, "gtk_message_dialog_get_type") &&
               Find(signalLookup, "g_signal_lookup") &&
               Find(addEmissionHook, "g_signal_add_emission_hook") &&
               Find(valueGetObject, "g_value_get_object") &&
               Find(instanceIsA, "g_type_check_instance_is_a") &&
               Find(windowGetTitle, "gtk_window_get_title") &&
               Find(windowSetTitle, "gtk_window_set_title");
    }

    template <typename Function> static bool Find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
        return function != nullptr;
    }
};

GtkTitleFunctions g_gtk;

int TitleUntitledMessageBox(void*, unsigned count, const void* values, void*) {
    // The first value is the widget being mapped.
    void* widget = count > 0 ? g_gtk.valueGetObject(values) : nullptr;
    if (widget && g_gtk.instanceIsA(widget, g_gtk.messageDialogType())) {
        const char* title = g_gtk.windowGetTitle(widget);
        if (!title || !*title)
            g_gtk.windowSetTitle(widget, _("Message").utf8_str());
    }
    return 1; // stays for the next box
}

void TitleMessageBoxes() {
    static const bool installed = [] {
        if (!g_gtk.Load())
            return false;
        const unsigned map = g_gtk.signalLookup("map", g_gtk.widgetType());
        return map != 0 &&
               g_gtk.addEmissionHook(map, 0, TitleUntitledMessageBox, nullptr, nullptr) != 0;
    }();
    (void)installed;
}

} // namespace

int ShowMessageBox(const wxString& text, const wxString& caption, long style) {
    TitleMessageBoxes();
    return wxMessageBox(text, caption, style, nullptr);
}

void ShowMessage(const wxString& text) {
    ShowMessageBox(text, _("Message"), wxOK | wxCENTRE | wxICON_NONE);
}

void ShowFileProblem(const wxString& text) {
    ShowMessageBox(text, _("Error"), wxOK | wxCENTRE | wxICON_ERROR);
}

wxString ErrorText(int error) {
    return wxString::FromUTF8(std::strerror(error));
}

void MessageBoxErrorSink::ReportScriptError(const std::string& utf8Message) {
    ShowMessage(wxString::FromUTF8(utf8Message));
}
