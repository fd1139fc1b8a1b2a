// The page "Custom search" (finding log rows and tree items by substring, and jumping to them)
// and "Action 1", which shows the script's HTML page for the log.
#include "core/line_assembler.h"
#include "core/user_files.h"
#include "script/script_host.h"
#include "ui/main_window.h"
#include "views/list_rows.h"

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <fstream>
#include <sstream>

namespace {

// Finds the search text in a text, both lowered character by character when the search ignores
// case.
class TextMatcher {
public:
    TextMatcher(const wxString& searchText, bool caseInsensitive)
        : m_caseInsensitive(caseInsensitive),
          m_searchText(caseInsensitive ? searchText.Lower() : searchText) {}

    bool Matches(const wxString& text) const {
        return (m_caseInsensitive ? text.Lower() : text).Find(m_searchText) != wxNOT_FOUND;
    }

private:
    bool m_caseInsensitive;
    wxString m_searchText;
};

void StartDetached(const std::string& program, const std::string& argument) {
    const char* const argv[] = {program.c_str(), argument.c_str(), nullptr};
    wxExecute(argv, wxEXEC_ASYNC);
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

void MainWindow::OnSearch(wxCommandEvent&) {
    Search();
}

void MainWindow::Search() {
    m_resultCount = 0;
    m_treeResultCount = 0;
    m_searchResults.clear();
    m_treeSearchResults.clear();
    m_searchResultList->SyncRowCount(0);
    m_treeSearchResultList->SyncRowCount(0);

    const TextMatcher matcher(m_searchText->GetValue(), m_caseInsensitiveCheck->GetValue());
    for (int row = 0; row < m_rowCount; ++row) {
        const wxString label = LogRowLabel(row);
        if (matcher.Matches(label))
            m_searchResults.push_back({label.utf8_string(), row, wxTreeItemId()});
    }

    // Depth first with a stack, so siblings come out last child first. The hidden root and the
    // top-level items ("messages") are never results.
    std::vector<wxTreeItemId> stack;
    const wxTreeItemId root = m_treeCtrl->GetRootItem();
    if (root.IsOk())
        stack.push_back(root);
    while (!stack.empty()) {
        const wxTreeItemId item = stack.back();
        stack.pop_back();
        const wxString text = m_treeCtrl->GetItemText(item);
        if (item != root && m_treeCtrl->GetItemParent(item) != root && matcher.Matches(text))
            m_treeSearchResults.push_back({text.utf8_string(), 0, item});
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_treeCtrl->GetFirstChild(item, cookie); child.IsOk();
             child = m_treeCtrl->GetNextSibling(child))
            stack.push_back(child);
    }

    m_resultCount = int(m_searchResults.size());
    m_treeResultCount = int(m_treeSearchResults.size());
    m_searchResultList->SyncRowCount(m_resultCount);
    m_treeSearchResultList->SyncRowCount(m_treeResultCount);
}

void MainWindow::OnSearchResultSelected(wxListEvent&) {
    for (long row : SelectedRows(*m_logList))
        m_logList->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (long result : SelectedRows(*m_searchResultList)) {
        const int row = m_searchResults[result].logRow;
        ScrollToLogRow(row);
        SetRowState(*m_logList, row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
}

void MainWindow::OnTreeResultSelected(wxListEvent&) {
    for (long result : SelectedRows(*m_treeSearchResultList)) {
        const wxTreeItemId item = m_treeSearchResults[result].treeItem;
        m_treeCtrl->Freeze();
        m_treeCtrl->CollapseAll();
        m_treeCtrl->ScrollTo(item);
        m_treeCtrl->ScrollLines(-20);
        m_treeCtrl->UnselectAll();
        m_treeCtrl->SelectItem(item);
        m_treeCtrl->Thaw();
    }
}

void MainWindow::OnCustomFunction(wxCommandEvent&) {
    if (!m_hasGetCustomFunc1)
        return;
    const long selected = m_logList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);

    std::string page;
    {
        ScriptScope scope(*this);
        v8::Isolate* isolate = scope.Isolate();
        v8::Local<v8::Value> args[] = {v8::Number::New(isolate, m_rowCount),
                                       v8::Number::New(isolate, double(selected))};
        v8::Local<v8::Value> result;
        if (!CallEntryPoint(m_getCustomFunc1Fn, 2, args).ToLocal(&result) || !result->IsString())
            return;
        ToUtf8(isolate, result, page);
    }

    // The page lives in the user's own cache folder. It is replaced by renaming a new file over
    // it, so a link planted under its name is replaced, never written through.
    const std::string folder = UserCacheDir();
    const std::string path = ActionPagePath();
    const wxString widePath = wxString::FromUTF8(path);
    if (wxFileExists(widePath))
        wxRemoveFile(widePath);
    if (!folder.empty() && EnsurePrivateDir(folder))
        WriteFileReplacing(path, page);

    // The user's hook, when there is one, is handed the page; what it does is its own business.
    const std::string hook = FindExecutableOnPath("i.bat");
    if (!hook.empty())
        StartDetached(hook, "file://" + path);

    ShowActionPage(m_htmlWindow, path);
}
