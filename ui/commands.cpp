// The commands: copying, clearing, the side-note jump, the tree and its focus object, search and
// its results, "Action 1", the script editor's buttons, the external editor and the About box.
#include "ui/main_window.h"

#include "core/command_line.h"
#include "core/line_assembler.h"
#include "core/user_files.h"
#include "script/script_host.h"
#include "ui/header_strip.h"
#include "ui/row_views.h"
#include "ui/script_page.h"
#include "ui/search_page.h"
#include "ui/tree_view.h"

#include <wx/clipbrd.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/notebook.h>
#include <wx/utils.h>

#include <fstream>
#include <sstream>

namespace {

// Starts a program directly with one argument: no command interpreter reads the argument, so
// quotes, '&' or ';' in it are only characters. False when the program could not be started.
bool StartDetached(const std::string& program, const std::string& argument) {
    const char* const argv[] = {program.c_str(), argument.c_str(), nullptr};
    return wxExecute(argv, wxEXEC_ASYNC) != 0;
}

void OpenInEditor(const std::string& path) {
    const std::string editor = FindExecutableOnPath("gvim");
    // The toolkit starts a missing program without a word (the child process fails after the
    // fork), so the program says it in the toolkit's way.
    if (editor.empty())
        wxLogError(_("Could not start the editor: \"gvim\" was not found on PATH."));
    else if (!StartDetached(editor, path))
        wxLogError(_("Could not start the editor \"%s\"."), wxString::FromUTF8(editor));
}

// Where "Action 1" writes its page: the user's own cache folder.
std::string ActionPagePath() {
    return UserCacheDir() + "/temp.html";
}

// Shows the page file. The toolkit would read a page that declares no charset as Latin-1, while
// the page is always written as UTF-8, so its bytes are decoded here; a page that cannot be read
// is left to the toolkit, which reports the failing load in its own way.
void ShowActionPage(wxHtmlWindow* htmlWindow, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        htmlWindow->LoadFile(wxFileName(wxString::FromUTF8(path)));
        return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = ToValidUtf8(bytes.str());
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
    // The lists lose their columns with their items; ResetViews gives them back.
    m_logView->List()->ClearAll();
    m_sidenoteView->List()->ClearAll();
    m_hiddenLists->ClearAll();
    m_rows.Clear(storage);
}

void MainWindow::ClearLog() {
    // A large log gives its memory back.
    EmptyRowLists(Rows::Storage::Release);
    m_searchPage->ClearResults();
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
        const int row = m_rows.SidenoteRowAt(size_t(sidenoteRow)).logRow;
        m_logView->ScrollToRow(row);
        m_logView->SelectJumpTarget(row);
    }
}

void MainWindow::OnSearch(wxCommandEvent&) {
    Search();
}

void MainWindow::Search() {
    m_searchPage->Search(m_rows, *m_treeView);
}

void MainWindow::OnSearchResultSelected(wxListEvent&) {
    m_logView->DeselectAll();
    for (int row : m_searchPage->SelectedResultRows()) {
        m_logView->ScrollToRow(row);
        m_logView->Select(row);
    }
}

void MainWindow::OnTreeResultSelected(wxListEvent&) {
    for (const wxTreeItemId& item : m_searchPage->SelectedTreeResults())
        m_treeView->ShowItem(item);
}

void MainWindow::OnCustomFunction(wxCommandEvent&) {
    if (!m_script->HasGetCustomFunc1())
        return;
    const long selected =
        m_logView->List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const std::optional<std::string> page =
        m_script->CustomFunc1(int(m_rows.LogRowCount()), selected);
    if (!page)
        return;

    // The page lives in the user's own cache folder. It is replaced by renaming a new file over
    // it, so a link planted under its name is replaced, never written through.
    const std::string folder = UserCacheDir();
    const std::string path = ActionPagePath();
    const wxString widePath = wxString::FromUTF8(path);
    if (wxFileExists(widePath))
        wxRemoveFile(widePath);
    if (folder.empty() || !EnsurePrivateDir(folder) || !WriteFileReplacing(path, *page))
        wxLogError(_("Could not write the page \"%s\"."), widePath);

    // The user's hook, when there is one, is handed the page; what it does is its own business.
    const std::string hook = FindExecutableOnPath("i.bat");
    if (!hook.empty())
        StartDetached(hook, "file://" + path);

    ShowActionPage(m_htmlWindow, path);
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
    OpenInEditor(m_follower.Path());
}

void MainWindow::OnOpenScriptInEditor(wxCommandEvent&) {
    OpenInEditor(m_scriptPath);
}

void MainWindow::OnAbout(wxCommandEvent&) {
    ShowMessage(_("Logfile monitor: follows a log file and lets a script colour its lines. "
                  "Written by the logmon developers.") +
                "\n\n" + wxString::Format(_("Version %s"), kProgramVersion));
}
