// What the default script costs over a load: beside a script that only calls log(text) and a
// script such as a user writes (one regular expression for the level, colours, a side note per
// error), each reading the same file in the same run.
#pragma once

#include <string>
#include <vector>

extern const char kLogOnlyScript[];
extern const char kUserRegexScript[];
// Appended to the default script: its side notes left out.
extern const char kWithoutSidenotes[];

// "Open log" of one file through each script, the best of a few rounds taken in turn.
struct ScriptCost {
    std::string file;
    long lines = 0;
    double logOnlySeconds = 0;
    double defaultSeconds = 0;
    // The default script with its side notes left out: what its reading of the formats costs.
    double defaultWithoutNotesSeconds = 0;
    double userRegexSeconds = 0;

    double DefaultRatio() const { return defaultSeconds / logOnlySeconds; }
};

void PrintScriptCosts(const std::vector<ScriptCost>& costs);
void PrintScriptCostTargets(const std::vector<ScriptCost>& costs);
