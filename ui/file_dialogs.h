// The file dialogs: the log to follow and the script to run. Each gives the chosen file's path as
// the bytes the system names it by, or "" when the dialog was cancelled. And the conversions
// between such a path and the toolkit's file names.
#pragma once

#include <wx/string.h>

#include <string>

class wxWindow;

// A path (bytes) as the toolkit's file functions take it, and back. The toolkit's file-name
// conversion keeps bytes that are no UTF-8 (it maps them to characters of their own), so that
// any path comes back as the bytes it was.
wxString ToolkitFileName(const std::string& path);
std::string PathBytes(const wxString& fileName);

// Starts in the folder of `currentPath` when one is given, else in /var/log.
std::string AskForLogPath(wxWindow* parent, const std::string& currentPath = std::string());
std::string AskForScriptPath(wxWindow* parent, const std::string& currentPath);
