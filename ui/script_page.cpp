/*
 * Loads the script file into the editor and writes the editor's text back as UTF-8. A read that
 * fails leaves the editor alone and remembers the text it held; saving compares the editor with
 * that memory and refuses while the two are equal.
 */
#include "ui/script_page.h"

#include "core/text_decoding.h"
#include "core/user_files.h"
#include "ui/header_strip.h"
#include "ui/message_box.h"

#include <wx/intl.h>
#include <wx/textctrl.h>

#include <cerrno>

std::string ScriptPage::TextUtf8() const {
    return m_editor->GetValue().utf8_string();
}

void ScriptPage::ReadScriptFile() {
    if (m_path.empty()) {
        m_editor->SetValue(wxString());
        return;
    }
    const FileRead read = ReadWholeFile(m_path);
    if (read.status == FileRead::Status::Failed) {
        ReportUnreadableFile(ErrorText(read.error));
        return;
    }
    // A missing file gives an empty string, which goes on as a successful read; nullopt comes only
    // from the decoding.
    const std::optional<std::string> text =
        read.status == FileRead::Status::Missing ? std::string() : DecodeTextFile(read.bytes);
    if (!text) {
        ReportUnreadableFile(_("it is not text in an encoding that logmon understands (UTF-8, "
                               "with or without a byte-order mark, or UTF-16 with a byte-order "
                               "mark)"));
        return;
    }
    m_textAtFailedRead.reset();
    m_editor->SetValue(wxString::FromUTF8(text->data(), text->size()));
}

void ScriptPage::ReportUnreadableFile(const wxString& why) {
    // Taken anew at each failure, so edits made since an earlier failed read are refused as well.
    m_textAtFailedRead = m_editor->GetValue();
    ShowFileProblem(wxString::Format(_("Could not read the script file \"%s\": %s.\n\nThe editor "
                                       "keeps the text it had, and \"Save to file\" will not "
                                       "write that text over the file."),
                                     ShownPath(m_path), why));
}

void ScriptPage::SaveScriptFile() {
    const wxString path = ShownPath(m_path);
    // The texts are compared, so undoing an edit brings the refusal back: "a" changed to "ab" may
    // be saved, changed back to "a" it may not.
    if (m_textAtFailedRead && *m_textAtFailedRead == m_editor->GetValue()) {
        ShowFileProblem(wxString::Format(
            _("Did not save the script to \"%s\": reading that file failed, so the editor does "
              "not hold its text, and saving would replace the script with other text.\n\nLoad "
              "the file once it can be read, or change the text in the editor first."),
            path));
        return;
    }
    if (!SaveFileReplacing(m_path, TextUtf8())) {
        // errno is read first, before the formatting below can change it.
        const wxString why = ErrorText(errno);
        ShowFileProblem(wxString::Format(
            _("Could not save the script to \"%s\": %s.\n\nThe file was left as it was."), path,
            why));
        return;
    }
    // The file now holds the editor's text, so saving that same text again is allowed.
    m_textAtFailedRead.reset();
}
