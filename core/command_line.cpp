#include "core/command_line.h"

#include <cstring>

#ifndef LOGMON_VERSION
#error "the build names the version in LOGMON_VERSION"
#endif

const char* const kProgramVersion = LOGMON_VERSION;

namespace {

struct ValueOption {
    const char* shortName;
    const char* longName;
    // Null for --tail, whose value is one more log.
    std::string CommandLine::*target;
};

const ValueOption kValueOptions[] = {
    {"-s", "--script", &CommandLine::scriptPath},
    {"-t", "--tail", nullptr},
};

CommandLine Failure(std::string error) {
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = std::move(error);
    return line;
}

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
        const bool longForm = StartsWith(arg, option.longName) &&
                              (arg.size() == longLength || arg[longLength] == '=');
        const bool shortForm = !longForm && StartsWith(arg, option.shortName);
        if (!longForm && !shortForm)
            continue;
        const size_t nameLength = longForm ? longLength : std::strlen(option.shortName);
        if (arg.size() > nameLength) {
            // "--tail=FILE" or "-tFILE".
            value = arg.substr(longForm ? nameLength + 1 : nameLength);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            error = std::string("Option '") + option.longName + "' requires a value.";
            return &option;
        }
        if (value.empty())
            error = std::string("Option '") + option.longName + "' requires a value.";
        return &option;
    }
    return nullptr;
}

} // namespace

bool CommandLine::UsesDefaultScript() const {
    return scriptPath.empty() && (tailPathIsBare || askForFile);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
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
        if (isOption) {
            std::string value;
            std::string error;
            const ValueOption* option = ReadValueOption(args, i, value, error);
            if (!option)
                return Failure("Unknown option '" + arg + "'.");
            if (!error.empty())
                return Failure(error);
            if (option->target)
                line.*option->target = value;
            else
                line.logs.push_back({value, StartPosition::FileEnd});
            continue;
        }
        line.logs.push_back({arg, StartPosition::FileStart});
        line.tailPathIsBare = true;
    }
    if (line.logs.empty() && !line.askForFile)
        return Failure("No file to follow: name one, alone or with --tail.");
    return line;
}

std::string UsageText(const std::string& programName) {
    return "Usage: " + programName +
           " [-h] [--version] [-s SCRIPT] [--open-dialog] [-t FILE]... [FILE]...\n"
           "  -h, --help             displays help on the command line parameters\n"
           "  --version              prints the version of the program\n"
           "  -s, --script=SCRIPT    javascript file that handles the parsing\n"
           "  -t, --tail=FILE        the file to tail (\"-\": standard input), from its end:\n"
           "                         only the lines appended after the start are shown;\n"
           "                         may be given several times\n"
           "  --open-dialog          without a FILE, ask for one in a file dialog; the default\n"
           "                         script stands in for a missing --script\n"
           "\n"
           "FILE alone (and the file picked in the dialog) is shown whole, read from its start,\n"
           "and then followed; without --script it is shown through the default script: every\n"
           "line as it is, warnings and errors also as side notes.\n"
           "Several files are followed together, their first lines merged by time. A quoted\n"
           "glob pattern ('/var/log/nginx/*.log') names every file it matches now and later;\n"
           "each new file is read from its start. At most 1000 files are followed.\n";
}
