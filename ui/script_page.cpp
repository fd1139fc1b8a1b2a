#include "ui/script_page.h"

#include "ui/file_dialogs.h"

#include <wx/convauto.h>
#include <wx/file.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/textfile.h>

std::string ScriptPage::TextUtf8() const {
    return m_editor->GetValue().utf8_string();
}

void ScriptPage::ReadScriptFile() {
    wxString text;
    wxTextFile file;
    // No fallback encoding: a file that is neither marked nor valid UTF-8 reads as empty.
    wxConvAuto utf8ByDefault(wxFONTENCODING_MAX);
    const wxString path = ToolkitFileName(m_path);
    if (!path.empty() && file.Open(path, utf8ByDefault)) {
        for (size_t i = 0; i < file.GetLineCount(); ++i)
            text << file.GetLine(i) << '\n';
    }
    m_editor->SetValue(text);
}

void ScriptPage::SaveScriptFile() {
    // The toolkit reports a file that cannot be opened in its own log.
    const wxString path = ToolkitFileName(m_path);
    wxFile file;
    if (!file.Open(path, wxFile::write))
        return;
    const std::string bytes = TextUtf8();
    const bool written =
        (bytes.empty() || file.Write(bytes.data(), bytes.size()) == bytes.size()) && file.Flush();
    if (!file.Close() || !written)
        wxLogError(_("Could not save the script to \"%s\"."), path);
}
