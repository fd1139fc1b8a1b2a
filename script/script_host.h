// The script host: the user's script and the calls the program makes into it, in the program's
// own types. The engine behind it (script/script_context.h) stays out of every other header.
#pragma once

#include "script/script_services.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ScriptContext;

// One column description of getColumns: [title, width]. An entry of the wrong type is left out.
struct ScriptColumn {
    std::string title; // UTF-8
    std::optional<int> width;
};

// Every call runs under the watchdog; a call that throws or runs too long is reported to the
// error sink and gives no result.
class ScriptHost {
public:
    ScriptHost(ScriptServices& services, ScriptErrorSink& errors);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Compiles and runs the script's text and looks up its entry points; see ScriptContext.
    void Load(std::string_view utf8Source);

    bool HasHandleLine() const;
    bool HasGetColumns() const;
    bool HasGetIdleColors() const;
    bool HasGetIdleSidenote() const;
    bool HasGetCustomFunc1() const;

    // handleLine(nextRow, line), for one line of the log.
    void HandleLine(int nextRow, std::string_view line);
    // The list getColumns gives: one column for each element that is a list; nullopt when the
    // script has no getColumns, or the call failed or gave no list.
    std::optional<std::vector<ScriptColumn>> Columns();
    // The first two elements of the list getIdleColors gives, each its text when it is a
    // string; empty when there is no list.
    std::vector<std::optional<std::string>> IdleColors();
    // The elements of the list getIdleSidenote gives, each its text when it is a string and
    // empty otherwise; nullopt when there is no list.
    std::optional<std::vector<std::string>> IdleSidenote();
    // getCustomFunc1(rowCount, selectedRow): the page it gives, when that is a string.
    std::optional<std::string> CustomFunc1(int rowCount, long selectedRow);

    // The engine behind the host, for code that works with script values directly.
    ScriptContext& Context() { return *m_context; }

private:
    std::unique_ptr<ScriptContext> m_context;
};
