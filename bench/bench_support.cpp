/*
 * Measures time, memory and CPU use for the benchmark, from the kernel's figures under /proc and
 * from other programs run through a shell or as child processes. A check that does not hold ends
 * the benchmark through Fail, so callers handle no error values. TimeUntilIdle joins the parts: it
 * starts a ChildProcess, polls its CpuTicks until they stand still, reads its PeakResidentKiB and
 * only then stops it.
 */
#include "bench/bench_support.h"

#include "core/user_files.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// For messages: the program and its arguments as a shell would show them.
std::string CommandLine(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv)
        line += (line.empty() ? "" : " ") + arg;
    return line;
}

} // namespace

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

Clock::duration DurationOf(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Needs at least one value, already sorted. With 200 values, 500 picks index 100; 1000 would give
// index 200, which the minimum holds at 199, the largest value.
double Percentile(const std::vector<double>& sorted, size_t perMille) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * perMille / 1000)];
}

double Median(std::vector<double> values) {
    // Sorts its own copy, so the caller's order stays. Of an even count the upper middle value is
    // taken: 1, 2, 3, 4 gives index 2 and so 3.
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
    // statm counts in pages: with pages of 4096 bytes, 1000 resident pages are 4000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakResidentKiB(const std::string& process) {
    const std::string path = "/proc/" + process + "/status";
    std::ifstream status(path);
    std::string field;
    // Goes through the file word by word; the word after "VmHWM:" is the number.
    while (status >> field) {
        long kib = 0;
        if (field == "VmHWM:" && status >> kib)
            return kib;
    }
    Fail("no VmHWM in " + path);
}

void ResetPeakResident() {
    // "5" resets the peak resident size to the resident size now (Linux 4.0 and later).
    std::ofstream clearRefs("/proc/self/clear_refs");
    // The flush makes the write happen here, so that a refusal by the kernel shows in the stream's
    // state.
    if (!(clearRefs << "5" << std::flush))
        Fail("cannot reset the peak resident size through /proc/self/clear_refs");
}

long CpuTicks(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::ifstream stat(path);
    std::string text;
    std::getline(stat, text);
    // The name in parentheses may hold spaces and parentheses: the fields are counted from the
    // last ")", after which stands the state, the third field; utime and stime are the 14th and
    // 15th.
    const size_t nameEnd = text.rfind(')');
    // Without a ")", as when the process is gone and nothing was read, the fields are empty and
    // the extraction below fails.
    std::istringstream fields(nameEnd == std::string::npos ? "" : text.substr(nameEnd + 1));
    std::string skipped;
    // Skips the eleven fields 3 to 13, which leaves the stream just before utime.
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long user = 0, system = 0;
    if (!(fields >> user >> system))
        Fail("cannot read the CPU time in " + path);
    return user + system;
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
    // pclose waits for the command to end, so the time covers its whole run and not just its first
    // line.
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
        // atol stops at the first character that is no digit, so "1000 main.log", as wc prints it,
        // counts as 1000. A wrong count ends the benchmark, since its time would not be
        // comparable.
        if (std::atol(output.c_str()) != expectedLines)
            Fail(command + " counted " + output);
    }
    return best;
}

bool IsInstalled(const std::string& command) {
    return !FindExecutableOnPath(command).empty();
}

// The child's standard output becomes the pipe that Output reads. execv does not search the PATH,
// so argv[0] has to be a path to the program.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& errorPath)
    : m_name(CommandLine(argv)) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        Fail("no pipe");
    m_pid = fork();
    if (m_pid == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        if (!errorPath.empty()) {
            const int error = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(error, STDERR_FILENO);
            close(error);
        }
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output copied
        // from the parent, and HasExited reports the 127 as a failure.
        _exit(127);
    }
    // The parent's copy of the write end has to go, or Output would never see the end of the pipe.
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
    if (m_pid < 0)
        Fail("could not start " + m_name);
}

// Closes only the pipe: ending the process and collecting its status is left to Stop and
// HasExited.
ChildProcess::~ChildProcess() {
    close(m_output);
}

bool ChildProcess::HasExited() {
    int status = 0;
    // A process can be collected only once, so m_exited keeps later calls from waiting for an id
    // that is no longer this child's.
    if (!m_exited && waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_exited = true;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            Fail(m_name + " failed");
    }
    return m_exited;
}

void ChildProcess::Stop() {
    // Once collected, the id may belong to another process, so no signal is sent then. The wait
    // below ignores the status, because death by SIGTERM is expected here and HasExited would call
    // it a failure.
    if (HasExited())
        return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_exited = true;
}

// Blocks until the write end is closed everywhere, normally when the child ends. What was read is
// gone from the pipe, so a second call gives nothing more.
std::string ChildProcess::Output() {
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = read(m_output, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(count));
    return text;
}

IdleLoad TimeUntilIdle(const std::vector<std::string>& argv, double idleSeconds,
                       double timeoutSeconds) {
    const auto start = Clock::now();
    // Its warnings on the standard error are the program's business, not the report's.
    ChildProcess program(argv, "/dev/null");
    long ticks = 0;
    // The clock's zero until the CPU time first rises: before that the program has not started.
    Clock::time_point lastRise;
    for (;;) {
        // CPU time counts in ticks of 10 ms: polling a few times a tick places the last rise.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        const auto now = Clock::now();
        // Comes before CpuTicks, which would fail with a less telling message once the process has
        // been collected.
        if (program.HasExited())
            Fail(CommandLine(argv) + " ended by itself");
        const long ticksNow = CpuTicks(program.Pid());
        if (ticksNow > ticks) {
            ticks = ticksNow;
            lastRise = now;
        } else if (lastRise != Clock::time_point() && now - lastRise >= DurationOf(idleSeconds)) {
            break;
        }
        // Also ends the wait for a program whose CPU time never rises, as lastRise then stays at
        // zero and the idle test cannot pass.
        if (now - start > DurationOf(timeoutSeconds))
            Fail(CommandLine(argv) + " was still busy after " + std::to_string(timeoutSeconds) +
                 " s");
    }
    IdleLoad load;
    // The idle wait is left out: with a last rise at 1.3 s and an idleSeconds of 2, the loop ends
    // near 3.3 s but 1.3 is reported.
    load.seconds = Seconds(lastRise - start);
    // Read before Stop, since the /proc entry disappears with the process.
    load.peakKiB = PeakResidentKiB(std::to_string(program.Pid()));
    program.Stop();
    return load;
}

std::string FirstLines(const std::string& text, long count) {
    size_t end = 0;
    for (long i = 0; i < count && end < text.size(); ++i) {
        // For "a\nb\nc" and a count of 2, end moves to 2 and then 4, giving "a\nb\n". A last line
        // without a feed ends at the text's size.
        const size_t feed = text.find('\n', end);
        end = feed == std::string::npos ? text.size() : feed + 1;
    }
    return text.substr(0, end);
}

std::vector<std::string> LinesAt(const std::string& path, const std::vector<long>& indices) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    // The index, from 0, of the next line in the stream. For 2 and 5 it skips two lines, reads
    // one, skips two more and reads again. The stream never goes back, so the indices have to rise
    // strictly: a repeated one would get the following line.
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
