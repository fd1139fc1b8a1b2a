// Calls into a script context that the script-host tests and the window tests share.
#pragma once

#include <string>

class ScriptContext;
class ScriptHost;

// A script that defines both mandatory entry points and reports nothing.
extern const char kQuietScript[];

// Runs `code` in the context and gives the string form of its completion value, or
// "exception: ..." when it threw.
std::string EvalInContext(ScriptContext& context, const std::string& code);

// Calls the script's handleLine the way a log line does and gives the string form of its
// result; "(not called)" when the script has no handleLine, "(no result)" when the call failed.
std::string CallHandleLine(ScriptHost& host, int row, const std::string& text);
// Calls whatever the host holds for handleLine, found or not: the string form of its result, or
// "(no result)" when it is no function or the call failed.
std::string CallHandleLineEntry(ScriptContext& context, int row, const std::string& text);
