// The commands: copying, clearing, the side-note jump, the tree and its focus object, search and
// its results, "Action 1", the script editor's buttons, the external editor and the About box.
#include "ui/main_window.h"

#include "core/command_line.h"
#include "core/private_folder.h"
#include "core/user_files.h"
#include "core/utf8.h"
#include "script/script_host.h"
#include "ui/full_text_dialog.h"
#include "ui/header_strip.h"
#include "ui/message_box.h"
#include "ui/overview_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"
#include "ui/status_fields.h"
#include "ui/tree_view.h"

#include <wx/clipbrd.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include <cerrno>
#include <vector>

namespace {

// Where "Action 1" writes its page, in the user's own cache folder.
constexpr char kActionPageName[] = "temp.html";

// Starts a program directly with these arguments: no command interpreter reads them, so quotes,
// '&' or ';' in them are only characters. False when the program could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    return wxExecute(argv.data(), wxEXEC_ASYNC) != 0;
}

void OpenInEditor(const std::string& path) {
    const std::string editor = FindExecutableOnPath("gvim");
    // The toolkit starts a missing program without a word (the child process fails after the
    // fork), so the program says it in the toolkit's way.
    if (editor.empty())
        wxLogError(_("Could not start the editor: \"gvim\" was not found on PATH."));
    // After "--" the editor takes the path as a file name: a path such as "-c!cmd" or "+!cmd"
    // would otherwise be an option, or a command the editor runs.
    else if (!StartDetached(editor, {"--", path}))
        wxLogError(_("Could not start the editor \"%s\"."), wxString::FromUTF8(editor));
}

} // namespace

std::string MainWindow::ActionPagePath() {
    return UserCacheDir() + "/" + kActionPageName;
}

namespace {

// Why the page folder cannot take the page, for the box that says so.
wxString FolderRefusalText(const PrivateFolder& folder) {
    if (folder.Path().empty())
        return _("Did not write the page of \"Action 1\": no cache folder is known (neither "
                 "XDG_CACHE_HOME nor a home folder is set).");
    wxString why;
    switch (folder.GetProblem()) {
    case PrivateFolder::Problem::None:
        break;
    case PrivateFolder::Problem::CannotCreate:
        why =
            wxString::Format(_("the folder could not be created (%s)"), ErrorText(folder.Error()));
        break;
    case PrivateFolder::Problem::CannotOpen:
        why = wxString::Format(_("the folder could not be opened (%s)"), ErrorText(folder.Error()));
        break;
    case PrivateFolder::Problem::NotAFolder:
        why = _("it is not a folder but a link or another kind of file, and the page is only "
                "written into a real folder");
        break;
    case PrivateFolder::Problem::OwnedByAnother:
        why = _("the folder belongs to another user, who could read or replace the page");
        break;
    case PrivateFolder::Problem::WritableByOthers:
        why = _("other users may write to the folder and so replace the page (chmod go-w makes "
                "it private)");
        break;
    }
    return wxString::Format(_("Did not write the page of \"Action 1\" into \"%s\": %s."),
                            ShownPath(folder.Path()), why);
}

// Shows the page from the bytes that were written. The toolkit would read a page that declares
// no charset as Latin-1, while the page is written as UTF-8, so its bytes are decoded here.
void ShowActionPage(wxHtmlWindow* htmlWindow, const std::string& page) {
    const std::string text = ToValidUtf8(page);
    htmlWindow->SetPage(wxString::FromUTF8(text.data(), text.size()));
}

} // namespace

bool MainWindow::IsTreePageCurrent() const {
    const int page = m_viewNotebook->GetSelection();
    if (page == wxNOT_FOUND)
        return false;
    const wxWindow* current = m_viewNotebook->GetPage(size_t(page));
    return current && current->GetName() == "Treeview";
}

void MainWindow::OnViewPageChanged(wxBookCtrlEvent&) {
    if (m_started)
        m_searchPage->ShowResultsFor(IsTreePageCurrent());
}

void MainWindow::OnFocusObjectSelected(wxCommandEvent&) {
    m_treeView->TakeFocusObjectFromChoice();
}

void MainWindow::OnCollapseAll(wxCommandEvent&) {
    m_treeView->CollapseAll();
}

void MainWindow::OnCopySelectedLines(wxCommandEvent&) {
    CopySelectedLines();
}

void MainWindow::CopySelectedLines() {
    wxString text;
    if (IsTreePageCurrent()) {
        text = m_treeView->SelectionText();
    } else {
        for (long row : m_logView->SelectedRows()) {
            const std::string_view rowText = m_rows.LogRowCopyText(size_t(row));
            text << wxString::FromUTF8(rowText.data(), rowText.size()) << "\r\n";
        }
    }
    if (wxTheClipboard->Open()) {
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    }
}

void MainWindow::OnClearLog(wxCommandEvent&) {
    ClearLog();
}

void MainWindow::EmptyRowLists(Rows::Storage storage) {
    // The lists lose their columns with their items; ResetViews gives them back. The log result
    // list goes with the rows it named (the tree result list names tree items).
    m_logView->List()->ClearAll();
    m_sidenoteView->List()->ClearAll();
    m_searchPage->ResultList()->ClearAll();
    m_hiddenLists->ClearAll();
    m_rows.Clear(storage);
}

void MainWindow::ClearLog() {
    // A large log gives its memory back.
    EmptyRowLists(Rows::Storage::Release);
    m_script->HandleReset("clear");
    m_treeView->ForgetSidenoteLinks();
    // The tree result list keeps its rows until the next search.
    ResetViews();
}

void MainWindow::OnClearMessages(wxCommandEvent&) {
    m_sidenoteView->List()->ClearAll();
    m_hiddenLists->ClearAll();
    m_rows.ClearSidenotes();
    m_treeView->ForgetSidenoteLinks();
    // Lists that kept their columns (the log and the result lists) get no second set.
    ResetViews();
}

void MainWindow::OnSidenoteSelected(wxListEvent&) {
    for (long sidenoteRow : m_sidenoteView->SelectedRows()) {
        m_treeView->FollowSidenote(int(sidenoteRow));
        JumpToRow(m_rows.SidenoteRowAt(size_t(sidenoteRow)).logRow,
                  JumpSelection::InPlaceOfLastJump);
    }
}

void MainWindow::OnSearchChanged(wxCommandEvent& event) {
    event.Skip();
    m_searchPage->StopFollowing();
}

void MainWindow::OnSearch(wxCommandEvent&) {
    Search();
}

void MainWindow::Search() {
    m_searchPage->Search(*m_treeView);
    m_overviewStrip->Invalidate();
}

void MainWindow::OnSearchResultSelected(wxListEvent&) {
    m_logView->DeselectAll();
    for (int row : m_searchPage->SelectedResultRows())
        JumpToRow(row, JumpSelection::Beside);
}

void MainWindow::OnTreeResultSelected(wxListEvent&) {
    for (const wxTreeItemId& item : m_searchPage->SelectedTreeResults())
        m_treeView->ShowItem(item);
}

void MainWindow::OnCustomFunction(wxCommandEvent&) {
    if (!m_script->HasGetCustomFunc1()) {
        // A script switched off has no functions; the status bar already says why.
        if (!m_script->IsOff())
            m_statusFields->ShowNotice(_("Action 1: the script has no getCustomFunc1()"));
        return;
    }
    const std::optional<std::string> page =
        m_script->CustomFunc1(int(m_rows.LogRowCount()), m_logView->FirstSelectedRow());
    if (!page)
        return;

    // The page is handed to another program by its path, so it is written only into a folder
    // that no one else may change, and shown and handed over only once it is there whole.
    const PrivateFolder folder(UserCacheDir());
    if (!folder.IsOpen()) {
        ShowFileProblem(FolderRefusalText(folder));
        return;
    }
    if (!folder.ReplaceFile(kActionPageName, *page)) {
        const wxString why = ErrorText(errno);
        ShowFileProblem(wxString::Format(_("Could not write the page \"%s/%s\": %s."),
                                         ShownPath(folder.Path()), kActionPageName, why));
        return;
    }
    ShowActionPage(m_htmlWindow, *page);
    m_viewNotebook->SetSelection(size_t(m_viewNotebook->FindPage(m_htmlWindow)));

    // The user's hook, when there is one, is handed the page; what it does is its own business.
    const std::string hook = FindExecutableOnPath("i.bat");
    if (!hook.empty())
        StartDetached(hook, {FileUrl(folder.Path() + "/" + kActionPageName)});
}

void MainWindow::OnLoadScript(wxCommandEvent&) {
    // Unsaved edits are dropped; the running script stays as it is until a reload.
    m_scriptPage->ReadScriptFile();
}

void MainWindow::OnSaveScript(wxCommandEvent&) {
    m_scriptPage->SaveScriptFile();
}

void MainWindow::OnReloadScript(wxCommandEvent&) {
    // Same context: what the new text does not define keeps its earlier value.
    LoadScript();
}

void MainWindow::OnOpenLogInEditor(wxCommandEvent&) {
    // The first source's file (with several, the first found).
    OpenInEditor(m_sources && m_sources->SourceCount() > 0 ? m_sources->Source(0).Identity().path
                                                           : m_sourceNames.front().text);
}

void MainWindow::OnOpenScriptInEditor(wxCommandEvent&) {
    OpenInEditor(m_scriptPath);
}

void MainWindow::OnAbout(wxCommandEvent&) {
    ShowMessage(_("Logfile monitor: follows a log file and lets a script colour its lines. "
                  "Written by the logmon developers.") +
                "\n\n" + wxString::Format(_("Version %s"), kProgramVersion));
}

void MainWindow::OnLogRowActivated(wxListEvent& event) {
    const long row = m_logView->RowOfItem(event.GetIndex());
    if (!m_rows.HasLogRow(row))
        return;
    const std::string_view text = m_rows.LogRowCopyText(size_t(row));
    FullTextDialog dialog(this, row, wxString::FromUTF8(text.data(), text.size()));
    dialog.ShowModal();
}
