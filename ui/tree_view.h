// The tree view: "messages" at its top, the tree step of a side-note jump, its search, and the
// focus-object choice.
#pragma once

#include <wx/treectrl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class TextMatcher;
class wxChoice;

class TreeView {
public:
    TreeView(wxTreeCtrl* tree, wxChoice* focusChoice) : m_tree(tree), m_focusChoice(focusChoice) {}

    wxTreeCtrl* Tree() const { return m_tree; }
    wxTreeItemId MessagesItem() const { return m_messagesItem; }
    const std::string& FocusObject() const { return m_focusObject; }

    // Monitoring starts: "messages" is added below the hidden root.
    void AddMessagesItem();
    // A reload: every item, link and the focus object go.
    void Clear();
    void LinkSidenote(int sidenoteRow, const wxTreeItemId& item);
    void ForgetSidenoteLinks() { m_sidenoteTreeItem.clear(); }

    // Collapses the tree and shows the item linked to the side-note row, adding it to the
    // selection.
    void FollowSidenote(int sidenoteRow);
    // Collapses the tree and shows the item, selected alone.
    void ShowItem(const wxTreeItemId& item);
    // Collapses every item and scrolls back to "messages".
    void CollapseAll();
    // Items whose text matches, depth first with a stack, so siblings come out last child
    // first. The hidden root and the top-level items ("messages") are never results.
    std::vector<std::pair<wxString, wxTreeItemId>> Find(const TextMatcher& matcher) const;
    // The selected items' texts, each ended by CR LF.
    wxString SelectionText() const;

    // The choice's selection names the focus object, or none.
    void TakeFocusObjectFromChoice();

private:
    bool HoldsTopLevelItem(const wxTreeItemId& item) const;

    wxTreeCtrl* m_tree;
    wxChoice* m_focusChoice;
    wxTreeItemId m_messagesItem;
    std::map<int, wxTreeItemId> m_sidenoteTreeItem;
    std::string m_focusObject;
};
