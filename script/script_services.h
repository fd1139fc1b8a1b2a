// What the script host needs from the rest of the program, as interfaces: the rows the script's
// `log` and `sidenote` add, colour parsing, and where script problems are reported.
#pragma once

#include "core/rows.h"
#include "core/text_search.h"

#include <cstdint>
#include <string>
#include <string_view>

class ScriptServices {
public:
    virtual ~ScriptServices() = default;
    // Appends a log row and gives its index. The row's texts are views valid during the call;
    // its label has no more characters than `labelCharsAtMost` (see Rows::AppendLogRow).
    virtual int AddLogRow(const LogRowView& row, size_t labelCharsAtMost) = 0;
    // The index the next log row takes.
    virtual int NextLogRow() const = 0;
    // Appends a side-note row, whose cells are valid during the call: activity, as far as the
    // idle notice is concerned.
    virtual void AddSidenoteRow(const SidenoteRowView& row) = 0;
    // The packed colour of a colour string, 0 (the list's default) for one that is no colour.
    virtual uint32_t ParseColour(std::string_view colourText) = 0;
    // Shows only the log rows whose label matches (see the window's filter field); an empty text
    // shows every row. What is wrong with an expression that does not compile, else "".
    virtual std::string SetFilter(const std::string& utf8Text, const FilterOptions& options) = 0;
    // The script was switched off for keeping too much memory (ScriptHost::OffReason says
    // why); until it is loaded again, lines come as plain rows.
    virtual void OnScriptSwitchedOff() = 0;
};

// Script problems: compile errors, exceptions, missing entry points, calls stopped for running
// too long or for their memory, results too large to take. The program shows each in a box;
// monitoring goes on.
class ScriptErrorSink {
public:
    virtual ~ScriptErrorSink() = default;
    virtual void ReportScriptError(const std::string& utf8Message) = 0;
};
