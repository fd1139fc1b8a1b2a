/*
 * Runs test code under a hook that answers dialogs, and drives the window by handing it events
 * directly instead of through real input. ExpectMessages sets up its expectations first, then runs
 * the code, then checks for boxes that never came. Events are processed synchronously, so their
 * handlers have finished when the helpers return, and a box they raise falls within the
 * surrounding ExpectMessages. The handleLine helpers differ in route: one goes through the script
 * host, the other through its context.
 */
#include "script_test_support.h"

#include "script/script_context.h"
#include "script/script_host.h"
#include "ui/main_window.h"

#include <wx/listctrl.h>

namespace {

// Fails the test on a box it did not expect and then answers that box too, so that the test
// goes on to its end instead of waiting for a click.
class AnsweringModalHook : public GtestModalHook {
public:
    using GtestModalHook::GtestModalHook;

protected:
    int Enter(wxDialog* dialog) override {
        // An answer of wxID_NONE tells wxWidgets to show the dialog for real, which would block in
        // its modal loop. Other answers pass through unchanged.
        const int answer = GtestModalHook::Enter(dialog);
        return answer == wxID_NONE ? wxID_OK : answer;
    }
};

} // namespace

void ExpectMessages(const std::vector<std::string>& texts, const std::function<void()>& code) {
    AnsweringModalHook hook(__FILE__, __LINE__, "ExpectMessages");
    std::vector<ExpectMessageBox> expectations;
    expectations.reserve(texts.size()); // the hook keeps pointers to them
    for (const std::string& text : texts)
        expectations.push_back(ExpectScriptMessage(wxString::FromUTF8(text)));
    // Expectations are added only once the vector is complete, and in the order of the texts,
    // which is the order the boxes must come in.
    for (const ExpectMessageBox& expectation : expectations)
        hook.AddExpectation(expectation);
    code();
    hook.CheckUnmetExpectations();
}

void ClickButton(MainWindow* window, int id) {
    wxWindow* button = wxWindow::FindWindowById(id, window);
    // A failed ASSERT returns from this function only, so the calling test carries on without the
    // click.
    ASSERT_NE(button, nullptr) << "button " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    // A command event that the button does not handle travels up to its parents, which is how it
    // reaches the window's event table.
    button->ProcessWindowEvent(click);
}

void SendCommand(MainWindow* window, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(window);
    window->ProcessWindowEvent(command);
}

std::string CallHandleLine(MainWindow* window, int row, const std::string& text) {
    return CallHandleLine(window->GetScript(), row, text);
}

std::string CallHandleLineEntry(MainWindow* window, int row, const std::string& text) {
    return CallHandleLineEntry(window->GetScript().Context(), row, text);
}

std::vector<std::pair<std::string, int>> Columns(wxListCtrl* list) {
    std::vector<std::pair<std::string, int>> columns;
    for (int i = 0; i < list->GetColumnCount(); ++i) {
        wxListItem column;
        // GetColumn fills in just the fields named in the mask, so both title and width must be
        // asked for.
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH);
        list->GetColumn(i, column);
        columns.emplace_back(column.GetText().utf8_string(), column.GetWidth());
    }
    return columns;
}
