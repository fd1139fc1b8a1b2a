// The file dialogs: the log to follow and the script to run. Each gives the chosen file's path as
// the bytes the system names it by, or "" when the dialog was cancelled.
#pragma once

#include <string>

class wxWindow;

// Starts in the folder of `currentPath` when one is given, else in /var/log.
std::string AskForLogPath(wxWindow* parent, const std::string& currentPath = std::string());
std::string AskForScriptPath(wxWindow* parent, const std::string& currentPath);
