// What the tests of the script bridge share: scripts run in a real window, the boxes they show,
// and the buttons and commands that reach the window through its event table.
#pragma once

#include "gui_test_support.h"

#include "../script/script_calls.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class MainWindow;
class wxListCtrl;

// Runs `code` expecting exactly these "Message" boxes, in this order, each answered with OK.
void ExpectMessages(const std::vector<std::string>& texts, const std::function<void()>& code);

// Clicks a button of the window, or sends a menu or tool command, as the user would.
void ClickButton(MainWindow* window, int id);
void SendCommand(MainWindow* window, int id);

// Calls the script's handleLine the way a log line does and gives the string form of its
// result; "(not called)" when the script has no handleLine, "(no result)" when the call failed.
std::string CallHandleLine(MainWindow* window, int row, const std::string& text);
// Calls whatever the script host holds for handleLine, found or not: the string form of its
// result, or "(no result)" when it is no function or the call failed.
std::string CallHandleLineEntry(MainWindow* window, int row, const std::string& text);

// The columns of a list: title (UTF-8) and width.
std::vector<std::pair<std::string, int>> Columns(wxListCtrl* list);
