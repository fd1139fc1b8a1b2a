/*
 * Turns the program's arguments into a CommandLine, and answers the questions that depend on
 * several of its fields at once: which script applies, and how many rows are kept.
 * ParseCommandLine goes over the arguments twice, first for help and version alone, then for
 * everything else, trying the exact words, then ReadKeepRows, then the table of value options, and
 * last a plain file name. The readers move the shared index past a value they take, so the loop
 * goes on behind it. A mistake ends the parse at once with a CommandLine that holds only the
 * error.
 */
#include "core/command_line.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#ifndef LOGMON_VERSION
#error "the build names the version in LOGMON_VERSION"
#endif

// Has to be a string literal, since LOGMON_VERSION is pasted in here as it stands.
const char* const kProgramVersion = LOGMON_VERSION;

namespace {

struct ValueOption {
    const char* shortName;
    const char* longName;
    // Null for --tail, whose value is one more log.
    std::string CommandLine::*target;
};

// Searched from the top by ReadValueOption. A row with a target is stored through that member
// pointer; a row without one needs a branch on its long name in ParseCommandLine, or its value is
// added as one more file to tail.
const ValueOption kValueOptions[] = {
    {"-s", "--script", &CommandLine::scriptPath},
    // The options of logs fill no field of their own: they are told apart by their names.
    {"-t", "--tail", nullptr},
    {nullptr, "--journal-dir", nullptr},
    {nullptr, "--journal-match", nullptr},
};

// The journal's rule for a field's name: capitals, digits and underscores, not led by a digit,
// at most 64 bytes.
bool IsJournalMatch(const std::string& match) {
    const size_t equals = match.find('=');
    // Only the part before the first '=' is checked; the value may be anything, even empty or with
    // a further '='. In "_SYSTEMD_UNIT=nginx.service" the '=' is at 13, so the field is 13 bytes
    // long. Position 0 means there is no field name, and is ruled out before match[0] is looked
    // at.
    if (equals == std::string::npos || equals == 0 || equals > 64 ||
        (match[0] >= '0' && match[0] <= '9'))
        return false;
    return std::all_of(match.begin(), match.begin() + long(equals), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// Starts from a fresh CommandLine, so nothing parsed before the mistake reaches the caller.
CommandLine Failure(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = std::move(error);
    return line;
}

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads a value option at args[i] ("-t FILE", "-tFILE", "--tail FILE", "--tail=FILE"), moving
// `i` past its value. Null when args[i] is none of the value options; an error text in `error`
// when its value is missing.
const ValueOption* ReadValueOption(const std::vector<std::string>& args, size_t& i,
                                   std::string& value, std::string& error) {
    const std::string& arg = args[i];
    for (const ValueOption& option : kValueOptions) {
        const size_t longLength = std::strlen(option.longName);
        // The name must end where the argument ends or at '=': "--tail=a.log" has '=' at index 6
        // and matches, "--tailor" has 'o' there and does not. This also lets one option's name
        // begin with another's.
        const bool longForm = StartsWith(arg, option.longName) &&
                              (arg.size() == longLength || arg[longLength] == '=');
        const bool shortForm = !longForm && option.shortName && StartsWith(arg, option.shortName);
        if (!longForm && !shortForm)
            continue;
        const size_t nameLength = longForm ? longLength : std::strlen(option.shortName);
        // The long form skips the '=' as well: "--tail=a.log" is cut at 7, "-ta.log" at 2, and
        // both give "a.log". A short option takes everything behind its letter, so "-t=a.log"
        // names the file "=a.log".
        if (arg.size() > nameLength) {
            // "--tail=FILE" or "-tFILE".
            value = arg.substr(longForm ? nameLength + 1 : nameLength);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even with a leading dash.
            value = args[++i];
        } else {
            // The option is still returned, so that the caller can tell a missing value from an
            // unknown option.
            error = std::string("Option '") + option.longName + "' requires a value.";
            return &option;
        }
        // Reached by "--tail=" and by an empty argument after the option.
        if (value.empty())
            error = std::string("Option '") + option.longName + "' requires a value.";
        return &option;
    }
    return nullptr;
}

constexpr const char* kKeepRows = "--keep-rows";

// Reads "--keep-rows N" or "--keep-rows=N" at args[i], moving `i` past its value: false when
// args[i] is not that option; an error text in `error` when its value is not a number of rows.
bool ReadKeepRows(const std::vector<std::string>& args, size_t& i, std::optional<size_t>& rows,
                  std::string& error) {
    const std::string& arg = args[i];
    const size_t length = std::strlen(kKeepRows);
    if (!StartsWith(arg, kKeepRows) || (arg.size() > length && arg[length] != '='))
        return false;
    std::string value;
    if (arg.size() > length)
        value = arg.substr(length + 1);
    else if (i + 1 < args.size())
        value = args[++i];
    char* end = nullptr;
    // strtoull sets errno only when it fails, so an old ERANGE must be cleared first. It would
    // also accept blanks and a sign, turning "-1" into a huge number; hence the check that the
    // value is digits only. 2147483647 passes where int has 32 bits, 2147483648 is refused, and
    // `rows` is left untouched on an error.
    errno = 0;
    const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
        errno == ERANGE || number > size_t(INT_MAX))
        error = std::string("Option '") + kKeepRows +
                "' requires a number of rows (0: no bound), at most " +
                std::to_string(size_t(INT_MAX)) + ".";
    else
        rows = size_t(number);
    // True even with an error set: the argument was this option, and the caller looks at the error
    // next.
    return true;
}

} // namespace

// "logmon a.log" gets the default script, "logmon -t a.log" does not, and a named script rules it
// out in both cases.
bool CommandLine::UsesDefaultScript() const {
    return scriptPath.empty() && (tailPathIsBare || askForFile || NamesJournal());
}

bool CommandLine::NamesJournal() const {
    return std::any_of(logs.begin(), logs.end(),
                       [](const SourceName& log) { return log.journal.has_value(); });
}

// One bound at a time: a row count with no byte limit, or a byte limit with no row count. 0 stands
// for no bound, so --keep-rows 0 lifts both.
RowBudget CommandLine::Budget() const {
    if (keepRows)
        return RowBudget{*keepRows, 0};
    return RowBudget{0, DefaultRowBudgetBytes()};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    // A pass of its own, so that an error earlier on the line cannot hide the help. It stops at
    // "--", behind which "--help" is a file name.
    for (size_t i = 1; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            CommandLine help;
            help.action = CommandLine::Action::Help;
            return help;
        }
        if (args[i] == "--version") {
            CommandLine version;
            version.action = CommandLine::Action::Version;
            return version;
        }
    }

    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // "-" alone is standard input, a file like any other.
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        if (isOption && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (isOption && arg == "--open-dialog") {
            line.askForFile = true;
            continue;
        }
        // Compared whole, so "--journal-dir" falls through to the table of value options. The
        // default JournalSelection names no folder.
        if (isOption && arg == "--journal") {
            line.logs.push_back(
                {CommandLine::kLocalJournal, StartPosition::FileEnd, JournalSelection{}});
            continue;
        }
        if (isOption) {
            std::string value;
            std::string error;
            if (ReadKeepRows(args, i, line.keepRows, error)) {
                if (!error.empty())
                    return Failure(error);
                continue;
            }
            // `i` may now stand on the value, while `arg` still refers to the option itself, which
            // the error text needs.
            const ValueOption* option = ReadValueOption(args, i, value, error);
            if (!option)
                return Failure("Unknown option '" + arg + "'.");
            if (!error.empty())
                return Failure(error);
            if (option->target) {
                line.*option->target = value;
            } else if (std::strcmp(option->longName, "--journal-dir") == 0) {
                line.logs.push_back({value, StartPosition::FileEnd, JournalSelection{value, {}}});
            } else if (std::strcmp(option->longName, "--journal-match") == 0) {
                if (!IsJournalMatch(value))
                    return Failure("Option '--journal-match' takes FIELD=VALUE, the field in "
                                   "capitals, digits and '_': not '" +
                                   value + "'.");
                line.journalMatches.push_back(value);
            } else {
                line.logs.push_back({value, StartPosition::FileEnd});
            }
            continue;
        }
        // One bare name is enough to set the flag, even among files given with --tail.
        line.logs.push_back({arg, StartPosition::FileStart});
        line.tailPathIsBare = true;
    }
    if (line.logs.empty() && !line.askForFile)
        return Failure("No file to follow: name one, alone or with --tail.");
    if (!line.journalMatches.empty() && !line.NamesJournal())
        return Failure("Option '--journal-match' narrows a journal: name one with --journal or "
                       "--journal-dir.");
    // Done after the loop because a match may stand before or after the journal it narrows. Each
    // journal gets the whole list.
    for (SourceName& log : line.logs)
        if (log.journal)
            log.journal->matches = line.journalMatches;
    return line;
}

// The limits named in this text are typed in, not taken from constants: whoever changes one in the
// code must change it here too.
std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [-h] [--version] [-s SCRIPT] [--open-dialog] [--keep-rows N] [-t FILE]...\n"
           "       [--journal] [--journal-dir DIR]... [--journal-match FIELD=VALUE]... [FILE]...\n"
           "  -h, --help             displays help on the command line parameters\n"
           "  --version              prints the version of the program\n"
           "  -s, --script=SCRIPT    javascript file that handles the parsing\n"
           "  -t, --tail=FILE        the file to tail (\"-\": standard input), from its end:\n"
           "                         only the lines appended after the start are shown;\n"
           "                         may be given several times\n"
           "  --open-dialog          without a FILE, ask for one in a file dialog; the default\n"
           "                         script stands in for a missing --script\n"
           "  --journal              the local system journal, from its end\n"
           "  --journal-dir=DIR      the journal files in DIR (systemd-journal-remote's folder),\n"
           "                         from their end; may be given several times\n"
           "  --journal-match=FIELD=VALUE\n"
           "                         only the journal's entries with that field\n"
           "                         (_SYSTEMD_UNIT=nginx.service); matches of one field are\n"
           "                         alternatives, of several fields all must hold\n"
           "  --keep-rows=N          keep at most the newest N log rows (0: no bound); the\n"
           "                         oldest go an eighth at a time. Without it, the rows and\n"
           "                         their texts are kept within the lesser of 1 GiB and a\n"
           "                         quarter of the machine's memory\n"
           "\n"
           "FILE alone (and the file picked in the dialog) is shown whole, read from its start,\n"
           "and then followed; without --script it is shown through the default script: every\n"
           "line as it is, warnings and errors also as side notes.\n"
           "Several files are followed together, their first lines merged by time. A quoted\n"
           "glob pattern ('/var/log/nginx/*.log') names every file it matches now and later;\n"
           "each new file is read from its start. At most 1000 files are followed.\n";
}
