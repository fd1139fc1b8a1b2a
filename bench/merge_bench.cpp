// logmon_merge_bench: what merging several logs by time costs, against reading the same files one
// after another, both through the source set's sources to a sink that only counts (no window, no
// script: the bare cost of the merge, which a window's per-line work would dilute).
//
//   logmon_merge_bench [--quick] [FOLDER]
//
// Writes 4 files of 1 M lines and 100 files of 10 k lines (--quick: a tenth of each) of
// realistic lines (~120 bytes, ISO 8601 times a few ms apart, the files' times interleaved line
// by line as a server's logs are, one line in fifty followed by a continuation line without a
// time) into FOLDER (a temporary folder when none is given; files it already holds under the same
// names are read as they are, so that a profile sees the reads alone), reads each set both ways
// three times in turn, and prints the best of each and their ratio beside the target (at most
// 1.2x). Fails only when the two ways deliver different lines.
#include "core/file_sources.h"
#include "core/source_set.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetRatio = 1.2;
constexpr int kRounds = 3;

// Counts what it is handed, touching each line's first and last byte as a reader would.
class CountingSink : public SourceSetSink, public SourceSink {
public:
    void OnLine(const LogSource&, std::string_view line) override { Count(line); }
    void OnDivider(const LogSource&, const SourceDivider&) override { ++dividers; }
    void OnLine(std::string_view line) override { Count(line); }
    void OnDivider(const SourceDivider&) override { ++dividers; }

    uint64_t lines = 0;
    uint64_t bytes = 0;
    uint64_t check = 0;
    uint64_t dividers = 0;

private:
    void Count(std::string_view line) {
        ++lines;
        bytes += line.size();
        if (!line.empty())
            check += uint8_t(line.front()) + uint8_t(line.back());
    }
};

// `files` files of `lines` lines each, their times interleaved: the next line of the whole set
// goes to a file chosen at random, a few ms after the one before.
std::vector<std::string> WriteFiles(const std::string& folder, const std::string& prefix, int files,
                                    int lines) {
    std::vector<std::string> paths;
    std::vector<FILE*> out;
    for (int f = 0; f < files; ++f)
        paths.push_back(folder + "/" + prefix + std::to_string(f) + "-" + std::to_string(lines) +
                        ".log");
    struct stat status;
    if (stat(paths.back().c_str(), &status) == 0)
        return paths;
    for (int f = 0; f < files; ++f) {
        out.push_back(std::fopen(paths[size_t(f)].c_str(), "w"));
        if (!out.back()) {
            std::perror(paths[size_t(f)].c_str());
            std::exit(1);
        }
    }
    static const char* const kLevels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    std::mt19937 random(42);
    std::vector<int> written(size_t(files), 0);
    int64_t ms = 1798970400000; // 2027-01-03 10:00:00 UTC
    const int64_t total = int64_t(files) * lines;
    for (int64_t n = 0; n < total; ++n) {
        int f = int(random() % unsigned(files));
        while (written[size_t(f)] == lines)
            f = (f + 1) % files;
        ++written[size_t(f)];
        ms += random() % 4;
        const time_t seconds = time_t(ms / 1000);
        tm utc{};
        gmtime_r(&seconds, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
        std::fprintf(out[size_t(f)],
                     "%s.%03dZ %s [worker-%u] app.service.Handler: request %" PRId64
                     " handled in %u ms user=u%u path=/api/items/%u\n",
                     stamp, int(ms % 1000), kLevels[random() % 6], unsigned(random() % 16), n,
                     unsigned(random() % 500), unsigned(random() % 1000),
                     unsigned(random() % 100000));
        if (n % 50 == 0)
            std::fprintf(out[size_t(f)], "    at app.service.Handler.handle(Handler.java:%u)\n",
                         unsigned(random() % 900));
    }
    for (FILE* file : out)
        std::fclose(file);
    return paths;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Each file read to its end by a source of its own, one after another.
double ReadInTurn(const std::vector<std::string>& paths, CountingSink& sink) {
    FileSourceFactory factory;
    const Clock::time_point start = Clock::now();
    for (size_t i = 0; i < paths.size(); ++i) {
        std::unique_ptr<LogSource> source =
            factory.MakeSource({paths[i]}, SourceIdentity{paths[i], paths[i], i});
        source->Open();
        while (
            !source->Read(Clock::now() + std::chrono::milliseconds(50), SIZE_MAX, sink).caughtUp) {
        }
    }
    return Seconds(Clock::now() - start);
}

// The files as one set, merged by time, in polls of 50 ms as the window's idle passes.
double ReadMerged(const std::vector<std::string>& paths, CountingSink& sink) {
    FileSourceFactory factory;
    std::vector<SourceName> names;
    for (const std::string& path : paths)
        names.push_back({path});
    SourceSetOptions options;
    options.watchChanges = false;
    const Clock::time_point start = Clock::now();
    SourceSet set(names, factory, options);
    set.Start();
    while (!set.Poll(Clock::now() + std::chrono::milliseconds(50), sink).caughtUp ||
           set.IsLoading()) {
    }
    return Seconds(Clock::now() - start);
}

// False when the two ways did not deliver the same lines.
bool Measure(const char* what, const std::vector<std::string>& paths) {
    double inTurn = 1e9;
    double merged = 1e9;
    CountingSink first;
    ReadInTurn(paths, first); // the files into the page cache
    uint64_t lines = first.lines;
    for (int round = 0; round < kRounds; ++round) {
        CountingSink turnSink;
        CountingSink mergeSink;
        inTurn = std::min(inTurn, ReadInTurn(paths, turnSink));
        merged = std::min(merged, ReadMerged(paths, mergeSink));
        if (turnSink.lines != lines || mergeSink.lines != lines ||
            turnSink.check != mergeSink.check || turnSink.bytes != mergeSink.bytes) {
            std::printf("%s: the merge delivered %" PRIu64 " lines, the reads in turn %" PRIu64
                        ": not the same lines\n",
                        what, mergeSink.lines, turnSink.lines);
            return false;
        }
    }
    const double ratio = merged / inTurn;
    // What the merge adds to each line, to set beside what the window spends on one.
    const double addedNs = (merged - inTurn) / double(lines) * 1e9;
    std::printf("%-34s %10" PRIu64 " lines  in turn %.3f s (%.1f M lines/s)  merged %.3f s "
                "(%.1f M lines/s)  %.2fx  target <= %.1fx: %s; the merge adds %.0f ns a line\n",
                what, lines, inTurn, double(lines) / inTurn / 1e6, merged,
                double(lines) / merged / 1e6, ratio, kTargetRatio,
                ratio <= kTargetRatio ? "met" : "NOT met", addedNs);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick")
            quick = true;
        else if (argument[0] != '-' && folder.empty())
            folder = argument;
        else {
            std::fprintf(stderr, "usage: logmon_merge_bench [--quick] [FOLDER]\n");
            return 2;
        }
    }
    const bool ownFolder = folder.empty();
    if (ownFolder) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/logmon-merge-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        folder = pattern;
    }
    const int scale = quick ? 10 : 1;
    std::printf("Merging logs by time against reading them one after another (best of %d):\n",
                kRounds);
    const std::vector<std::string> large = WriteFiles(folder, "large", 4, 1000000 / scale);
    const std::string largeWhat = "4 files of " + std::to_string(1000 / scale) + " k lines";
    const bool largeRight = Measure(largeWhat.c_str(), large);
    const std::vector<std::string> many = WriteFiles(folder, "many", 100, 10000 / scale);
    const std::string manyWhat = "100 files of " + std::to_string(10000 / scale) + " lines";
    const bool manyRight = Measure(manyWhat.c_str(), many);
    if (ownFolder) {
        for (const std::vector<std::string>* paths : {&large, &many})
            for (const std::string& path : *paths)
                unlink(path.c_str());
        rmdir(folder.c_str());
    }
    return largeRight && manyRight ? 0 : 1;
}
