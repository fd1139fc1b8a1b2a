/*
 * Runs commands and the program under test, reads and writes the files they share, and turns the
 * script's HTML page back into data. Lines and Expected build the same numbered lines as file text
 * and as a list, so what a test appends can be compared with the Report that ParseReport returns.
 */
#include "e2e_session.h"

#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>

extern char** environ;

namespace e2e {

std::string Shell(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t read;
    // Reading to end of file before pclose keeps a command with much output from blocking on a
    // full pipe.
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, read);
    const int result = pclose(pipe);
    if (status)
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

pid_t Spawn(std::vector<std::string> args, const std::string& errorPath) {
    std::vector<char*> argv;
    // The pointers refer to the strings in args, so args must not change until posix_spawn
    // returns.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errorPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path, and it returns an error number
    // instead of setting errno.
    const int result = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void AppendFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

std::string Lines(int from, int to, const std::string& prefix) {
    std::string text;
    for (int i = from; i < to; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> Expected(int from, int to, const std::string& prefix) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i)
        lines.push_back(prefix + std::to_string(i));
    return lines;
}

Report ParseReport(const std::string& page) {
    Report report;
    const size_t header = page.find("@@rows=");
    const size_t seen = page.find("@@seen\n");
    const size_t end = page.find("\n@@end");
    // A page read before it is fully written lacks the end marker and stays invalid, so a caller
    // can poll again.
    if (header == std::string::npos || seen == std::string::npos || end == std::string::npos)
        return report;
    sscanf(page.c_str() + header, "@@rows=%d selected=%d", &report.rows, &report.selected);
    // 7 is the length of "@@seen\n", and end stands on the line feed before "@@end": for
    // "@@seen\na\nb\n@@end", seen is 0 and end is 10, which leaves the 3 characters "a\nb".
    std::istringstream lines(page.substr(seen + 7, end - seen - 7));
    for (std::string line; std::getline(lines, line);)
        report.seen.push_back(line);
    if (!report.seen.empty() && report.seen.front().empty() && report.rows == 0)
        report.seen.clear();
    report.valid = true;
    return report;
}

} // namespace e2e
