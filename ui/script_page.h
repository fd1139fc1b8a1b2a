// The page "Script": the editor holding the script's text, and the file it is read from and
// saved to. The buttons work on the script file named at start-up and never ask for another.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>

class wxTextCtrl;

class ScriptPage {
public:
    // The path (UTF-8) is the window's and outlives the page.
    ScriptPage(wxTextCtrl* editor, const std::string& utf8ScriptPath)
        : m_editor(editor), m_path(utf8ScriptPath) {}

    wxTextCtrl* Editor() const { return m_editor; }
    const std::string& Path() const { return m_path; }
    std::string TextUtf8() const;

    // Reads the script file into the editor as DecodeTextFile decodes it, dropping unsaved edits;
    // a file that is not there empties the editor. A file that is there but cannot be read or
    // decoded is reported in a box, and the editor keeps its text.
    void ReadScriptFile();
    // Writes the editor's text to the script file as UTF-8, by replacing the file with a new one,
    // so a failed write leaves the file as it was; a failure is reported in a box.
    //
    // After a read of the file failed, the editor holds no text that came from the file, and
    // saving what it holds would replace the user's script with something else. So as long as
    // the editor's text is the text it held when the read failed, Save refuses with a box and
    // writes nothing. A later read that succeeds, or any change to the text (the user's own new
    // text, saved on purpose), lifts the refusal.
    void SaveScriptFile();

private:
    void ReportUnreadableFile(const wxString& why);

    wxTextCtrl* m_editor;
    const std::string& m_path;
    // The editor's text when the last read of the file failed; nullopt once a read succeeded.
    std::optional<wxString> m_textAtFailedRead;
};
