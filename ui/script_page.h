// The page "Script": the editor holding the script's text, and the file it is read from and
// saved to. The buttons work on the script file named at start-up and never ask for another.
#pragma once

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

    // Reads the script file into the editor, with byte-order-mark detection (UTF-8 by default),
    // each line ended by LF. Unsaved edits are dropped.
    void ReadScriptFile();
    // Writes the editor's text to the script file as UTF-8. A file that cannot be opened or
    // written is reported in the toolkit's way.
    void SaveScriptFile();

private:
    wxTextCtrl* m_editor;
    const std::string& m_path;
};
