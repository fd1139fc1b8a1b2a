/*
 * Holds the scripts the default one is measured against, and prints the measured times as a table
 * and as a verdict on the target. No time is taken here: both printers read filled ScriptCost
 * records and divide by logOnlySeconds, which must be above zero for the ratios to mean anything.
 */
#include "bench/script_cost.h"

#include <cstdio>

namespace {

// The default script is to cost at most this many times a script that only calls log(text).
constexpr double kDefaultScriptRatioTarget = 1.3;

} // namespace

const char kLogOnlyScript[] = R"js(
function getColumns() { return [["Line", 600]]; }
function handleLine(row, text) { log(text); }
)js";

// In one script a later function declaration replaces an earlier one of the same name, so calls to
// note() stay in place but do nothing. The leading newline keeps the declaration off an unfinished
// last line.
const char kWithoutSidenotes[] = "\nfunction note() {}\n";

// A line without a level word takes INFO's colours. The row index that log() returns ties an
// error's side note to its row.
const char kUserRegexScript[] = R"js(
var levelWord = /\b(ERROR|WARN|INFO|DEBUG)\b/;
var levelColours = {
    ERROR: ["#ffffff", "#b71c1c"],
    WARN: ["#000000", "#ffd54f"],
    INFO: ["#ffffff", "#000000"],
    DEBUG: ["#a0a0a0", "#000000"]
};
function getColumns() { return [["Level", 60], ["Line", 600]]; }
function handleLine(row, text) {
    var m = levelWord.exec(text);
    var c = m ? levelColours[m[1]] : levelColours.INFO;
    var index = log(text, c[0], c[1]);
    if (m && m[1] === "ERROR")
        sidenote(index, [m[1], text]);
}
)js";

void PrintScriptCosts(const std::vector<ScriptCost>& costs) {
    std::printf("The default script's cost: Open log through each script, best of the rounds "
                "taken in turn\n");
    std::printf("  %-34s %10s %10s %10s %10s %9s %9s %9s\n", "", "log(text)", "default", "no notes",
                "regex", "default x", "no notes", "regex x");
    for (const ScriptCost& cost : costs) {
        const std::string name = cost.file + " (" + std::to_string(cost.lines) + " lines)";
        std::printf("  %-34s %9.3fs %9.3fs %9.3fs %9.3fs %9.2f %9.2f %9.2f\n", name.c_str(),
                    cost.logOnlySeconds, cost.defaultSeconds, cost.defaultWithoutNotesSeconds,
                    cost.userRegexSeconds, cost.DefaultRatio(),
                    cost.defaultWithoutNotesSeconds / cost.logOnlySeconds,
                    cost.userRegexSeconds / cost.logOnlySeconds);
    }
    std::printf("  (\"no notes\": the default script with its side notes left out, the rows still "
                "coloured)\n");
    std::printf("\n");
}

// The ratio is compared unrounded: 1.304 prints as 1.30x and is still NOT MET.
void PrintScriptCostTargets(const std::vector<ScriptCost>& costs) {
    for (const ScriptCost& cost : costs)
        std::printf("  default script <= %.1fx a log(text) script, %s: %.2fx (%.3f s vs %.3f s)  "
                    "%s\n",
                    kDefaultScriptRatioTarget, cost.file.c_str(), cost.DefaultRatio(),
                    cost.defaultSeconds, cost.logOnlySeconds,
                    cost.DefaultRatio() <= kDefaultScriptRatioTarget ? "met" : "NOT MET");
}
