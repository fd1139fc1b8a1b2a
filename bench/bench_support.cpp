#include "bench/bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

Clock::duration DurationOf(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double Percentile(const std::vector<double>& sorted, size_t perMille) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * perMille / 1000)];
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return Percentile(values, 500);
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "logmon_bench: %s\n", what.c_str());
    std::exit(1);
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        Fail("cannot read /proc/self/statm");
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        long kib = 0;
        if (field == "VmHWM:" && status >> kib)
            return kib;
    }
    Fail("no VmHWM in /proc/self/status");
}

void ResetPeakResident() {
    // "5" resets the peak resident size to the resident size now (Linux 4.0 and later).
    std::ofstream clearRefs("/proc/self/clear_refs");
    if (!(clearRefs << "5" << std::flush))
        Fail("cannot reset the peak resident size through /proc/self/clear_refs");
}

std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(loadavg >> one >> five >> fifteen))
        Fail("cannot read /proc/loadavg");
    return one + " " + five + " " + fifteen;
}

double RunTimed(const std::string& command, std::string& output) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[256] = "";
    if (!pipe || !fgets(buffer, sizeof buffer, pipe))
        Fail("could not run: " + command);
    const int status = pclose(pipe);
    const double seconds = Seconds(Clock::now() - start);
    if (status != 0)
        Fail("failed: " + command);
    output = buffer;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' '))
        output.pop_back();
    return seconds;
}

double BestOf(int runs, const std::string& command, long expectedLines) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        std::string output;
        best = std::min(best, RunTimed(command, output));
        if (std::atol(output.c_str()) != expectedLines)
            Fail(command + " counted " + output);
    }
    return best;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) : m_name(argv.at(0)) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        Fail("no pipe");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
    if (m_pid < 0)
        Fail("could not start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    close(m_output);
}

bool ChildProcess::HasExited() {
    int status = 0;
    if (!m_exited && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail(m_name + " failed");
    }
    return m_exited;
}

std::string ChildProcess::Output() {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(m_output, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    return text;
}

std::string ReadLines(const std::string& path, long count) {
    std::ifstream in(path, std::ios::binary);
    std::string lines;
    std::string line;
    for (long i = 0; i < count && std::getline(in, line); ++i)
        lines.append(line).push_back('\n');
    return lines;
}

std::vector<std::string> LinesAt(const std::string& path, const std::vector<long>& indices) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    long index = 0;
    for (const long wanted : indices) {
        // Skipping a line does not keep it: a file of ten million lines takes a second.
        for (; index < wanted; ++index)
            if (!in.ignore(std::numeric_limits<std::streamsize>::max(), '\n'))
                Fail(path + " has no line " + std::to_string(wanted));
        if (!std::getline(in, line))
            Fail(path + " has no line " + std::to_string(wanted));
        ++index;
        lines.push_back(line);
    }
    return lines;
}
