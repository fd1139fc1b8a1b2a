/*
 * Keeps a tree control and the item ids that refer into it in step. Items are added below a root,
 * side-note rows are linked to items, and a later jump looks the link up to scroll to and select
 * its item. Searching walks the whole tree and returns text with ids, which stay usable only until
 * the tree is emptied.
 */
#include "ui/tree_view.h"

#include "core/text_search.h"

#include <wx/choice.h>
#include <wx/intl.h>

void TreeView::AddMessagesItem() {
    // The tree hides its root, so "messages" is a child of a root made for it.
    wxTreeItemId root = m_tree->GetRootItem();
    if (!root.IsOk())
        root = m_tree->AddRoot(wxString());
    m_messagesItem = m_tree->AppendItem(root, "messages");
}

void TreeView::Clear() {
    m_tree->DeleteAllItems();
    // An id does not keep its item alive, so the stored ids go together with the items they point
    // to.
    m_messagesItem = wxTreeItemId();
    m_focusObject.clear();
    m_sidenoteTreeItem.clear();
}

void TreeView::LinkSidenote(int sidenoteRow, const wxTreeItemId& item) {
    // Linking a row again replaces its earlier item.
    m_sidenoteTreeItem[sidenoteRow] = item;
}

void TreeView::FollowSidenote(int sidenoteRow) {
    // A row without a link still collapses the tree, but scroll position and selection are then
    // not set here.
    const auto link = m_sidenoteTreeItem.find(sidenoteRow);
    m_tree->Freeze();
    m_tree->CollapseAll();
    if (link != m_sidenoteTreeItem.end() && link->second.IsOk()) {
        m_tree->ScrollTo(link->second);
        m_tree->ScrollLines(-20);
        // Adds to the selection: the tree keeps the items selected before.
        m_tree->SelectItem(link->second);
    }
    m_tree->Thaw();
}

void TreeView::ShowItem(const wxTreeItemId& item) {
    m_tree->Freeze();
    m_tree->CollapseAll();
    m_tree->ScrollTo(item);
    m_tree->ScrollLines(-20);
    // Needed because selecting adds to the selection; without it the earlier items would stay
    // selected too.
    m_tree->UnselectAll();
    m_tree->SelectItem(item);
    m_tree->Thaw();
}

void TreeView::CollapseAll() {
    m_tree->Freeze();
    m_tree->CollapseAll();
    // Before "messages" is added, or after a clear, the id is invalid and the scroll is skipped.
    if (HoldsTopLevelItem(m_messagesItem))
        m_tree->ScrollTo(m_messagesItem);
    m_tree->Thaw();
}

// The tree lists "messages" at its top level (below its hidden root).
bool TreeView::HoldsTopLevelItem(const wxTreeItemId& item) const {
    const wxTreeItemId root = m_tree->GetRootItem();
    if (!item.IsOk() || !root.IsOk())
        return false;
    if (item == root)
        return true;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_tree->GetFirstChild(root, cookie); child.IsOk();
         child = m_tree->GetNextSibling(child))
        if (child == item)
            return true;
    return false;
}

std::vector<std::pair<wxString, wxTreeItemId>> TreeView::Find(const TextMatcher& matcher) const {
    std::vector<std::pair<wxString, wxTreeItemId>> found;
    std::vector<wxTreeItemId> stack;
    const wxTreeItemId root = m_tree->GetRootItem();
    if (root.IsOk())
        stack.push_back(root);
    while (!stack.empty()) {
        const wxTreeItemId item = stack.back();
        stack.pop_back();
        const wxString text = m_tree->GetItemText(item);
        // Skipped and unmatched items still have their children pushed below. With A and B under
        // "messages", B is popped first, then whatever is under B, then A.
        if (item != root && m_tree->GetItemParent(item) != root &&
            matcher.Matches(text.utf8_string()))
            found.emplace_back(text, item);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = m_tree->GetFirstChild(item, cookie); child.IsOk();
             child = m_tree->GetNextSibling(child))
            stack.push_back(child);
    }
    return found;
}

wxString TreeView::SelectionText() const {
    wxString text;
    wxArrayTreeItemIds items;
    m_tree->GetSelections(items);
    for (const wxTreeItemId item : items)
        text << m_tree->GetItemText(item) << "\r\n";
    return text;
}

void TreeView::TakeFocusObjectFromChoice() {
    // Cleared first, so each early return below leaves no focus object.
    m_focusObject.clear();
    if (m_focusChoice->GetStringSelection() == _("*** select focus object ***"))
        return;
    const int selection = m_focusChoice->GetSelection();
    // Entries carry the object's name as untyped client data; one without it names nothing.
    if (selection == wxNOT_FOUND || !m_focusChoice->HasClientUntypedData())
        return;
    // The data must point to a std::string; the name is copied, and a null pointer leaves it
    // empty.
    if (const auto* name = static_cast<const std::string*>(m_focusChoice->GetClientData(selection)))
        m_focusObject = *name;
}
