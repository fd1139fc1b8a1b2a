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
// 1.2x). Then it follows 100 files written at once, 10 k lines a second each (the writers of
// logmon_bench --many-files), as the window follows them (a poll at each wake-up of the change
// notifications, and every 100 ms), and prints the delay from each line's write to its delivery:
// median and 99th percentile. Last, files made one after another in a pattern's folder (and in
// new folders of a pattern such as 'DIR/*/messages'), a line each, found through the folders'
// change notification and, as a baseline, by looking at the pattern every 0.5 s: the delay from
// each file's making to its first line's delivery. Fails only when the two ways deliver
// different lines, the followed lines are not each delivered once and in order, or a new file is
// not found.
#include "bench/many_files.h"
#include "core/file_sources.h"
#include "core/source_set.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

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

// Each line starts with the steady clock's time of its write, in ns: the delay to its delivery
// is kept, in ms.
class DelaySink : public SourceSetSink {
public:
    void OnLine(const LogSource&, std::string_view line) override {
        const int64_t now = Clock::now().time_since_epoch().count();
        delaysMs.push_back(
            double(now - std::strtoll(std::string(line.substr(0, 20)).c_str(), nullptr, 10)) / 1e6);
    }
    void OnDivider(const LogSource&, const SourceDivider&) override {}

    std::vector<double> delaysMs;
};

// What the set delivered of the writers' lines.
class TallySink : public SourceSetSink {
public:
    explicit TallySink(size_t files) : tally(files) {}
    void OnLine(const LogSource&, std::string_view line) override {
        notWriters += !tally.Note(line, Clock::now());
    }
    void OnDivider(const LogSource&, const SourceDivider&) override { ++dividers; }

    ManyFilesTally tally;
    uint64_t notWriters = 0;
    uint64_t dividers = 0;
};

long Sum(const std::vector<long>& counts) {
    long sum = 0;
    for (long count : counts)
        sum += count;
    return sum;
}

bool MeasureFollowing(const std::string& folder, double seconds) {
    const std::vector<std::string> paths = MakeManyFiles(folder);
    std::vector<SourceName> names;
    for (const std::string& path : paths)
        names.push_back({path});
    // The window's idle pass: woken by the notifications, and by its timer every 100 ms.
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    SourceSetOptions options;
    options.wake = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            wake = true;
        }
        woken.notify_one();
    };
    FileSourceFactory factory;
    SourceSet set(names, factory, options);
    set.Start();
    TallySink sink(paths.size());
    while (set.IsLoading())
        set.Poll(Clock::now() + std::chrono::milliseconds(50), sink);
    const auto pollOnce = [&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return wake; });
            wake = false;
        }
        set.Poll(Clock::now() + std::chrono::milliseconds(50), sink);
    };
    long written = 0;
    {
        ManyFilesWriters writers(paths, kManyLinesPerSecondEach, seconds);
        while (!writers.Done())
            pollOnce();
        written = Sum(writers.Written());
    }
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5);
    while (Sum(sink.tally.Delivered()) < written && Clock::now() < giveUp)
        pollOnce();

    std::vector<double>& delays = sink.tally.DelaysMs();
    std::sort(delays.begin(), delays.end());
    const long delivered = long(delays.size());
    const bool once = delivered == written && Sum(sink.tally.Delivered()) == written &&
                      sink.tally.OutOfOrder() == 0 && sink.notWriters == 0 && sink.dividers == 0;
    size_t notWatched = 0;
    for (const SetSourceStatus& status : set.Statuses())
        notWatched += !status.notWatchedReason.empty();
    std::printf("Following %zu files written at once, %.0f lines/s each, for %.0f s: %ld lines "
                "written, %ld delivered%s; delay from the write to its delivery: median %.2f ms, "
                "99th percentile %.2f ms, most %.2f ms; %zu files without change notification\n",
                paths.size(), kManyLinesPerSecondEach, seconds, written, delivered,
                once ? ", each once and in order" : " (NOT each once and in order)",
                Percentile(delays, 500), Percentile(delays, 990), Percentile(delays, 1000),
                notWatched);
    for (const std::string& path : paths)
        unlink(path.c_str());
    return once;
}

// How a pattern's new files are found in MeasureNewFiles.
enum class NewFileFinding {
    WatchedFolder,       // DIR/*.log, the folder watched
    WatchedNewFolders,   // DIR/*/messages, each file in a folder of its own made just before it
    LookEveryHalfSecond, // DIR/*.log without change notification, looked at every 0.5 s
};

// Makes `files` files one after another (10-40 ms apart) where the pattern finds them, each
// with one line that holds the time of its making, and polls the set as the window does (at
// each wake-up, and every 100 ms): the delay from each file's making to its line's delivery.
bool MeasureNewFiles(const std::string& folder, int files, NewFileFinding finding) {
    const bool ownFolders = finding == NewFileFinding::WatchedNewFolders;
    const std::string where = folder + "/new-files";
    mkdir(where.c_str(), 0700);
    std::mutex mutex;
    std::condition_variable woken;
    bool wake = false;
    SourceSetOptions options;
    options.watchChanges = finding != NewFileFinding::LookEveryHalfSecond;
    options.scanInterval = std::chrono::milliseconds(500);
    options.wake = [&] {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            wake = true;
        }
        woken.notify_one();
    };
    FileSourceFactory factory;
    SourceSet set({{where + (ownFolders ? "/*/messages" : "/*.log")}}, factory, options);
    set.Start();
    DelaySink sink;
    while (set.IsLoading())
        set.Poll(Clock::now() + std::chrono::milliseconds(50), sink);

    std::vector<std::string> made;
    std::thread maker([&] {
        std::mt19937 random(7);
        for (int f = 0; f < files; ++f) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 + random() % 31));
            std::string path = where + "/" + std::to_string(f);
            const int64_t start = Clock::now().time_since_epoch().count();
            if (ownFolders) {
                mkdir(path.c_str(), 0700);
                path += "/messages";
            } else {
                path += ".log";
            }
            char line[64];
            const int length =
                std::snprintf(line, sizeof line, "%020" PRId64 " the first line\n", start);
            const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (descriptor >= 0 && write(descriptor, line, size_t(length)) == length)
                made.push_back(path);
            if (descriptor >= 0)
                close(descriptor);
        }
    });
    const Clock::time_point giveUp = Clock::now() + std::chrono::seconds(5 + files / 10);
    while (sink.delaysMs.size() < size_t(files) && Clock::now() < giveUp) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return wake; });
            wake = false;
        }
        set.Poll(Clock::now() + std::chrono::milliseconds(50), sink);
    }
    maker.join();
    const bool found = sink.delaysMs.size() == size_t(files) && made.size() == size_t(files);
    std::vector<double>& delays = sink.delaysMs;
    std::sort(delays.begin(), delays.end());
    const char* const how[] = {"a watched folder ('DIR/*.log')",
                               "new folders, each then its file ('DIR/*/messages')",
                               "looked for every 0.5 s, no notification ('DIR/*.log')"};
    std::printf("  %-55s %zu of %d found%s; median %.2f ms, 99th percentile %.2f ms, most "
                "%.2f ms\n",
                how[int(finding)], sink.delaysMs.size(), files, found ? "" : " (NOT all)",
                Percentile(delays, 500), Percentile(delays, 990), Percentile(delays, 1000));
    for (std::string& path : made) {
        unlink(path.c_str());
        if (ownFolders)
            rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    rmdir(where.c_str());
    return found;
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
    const bool followRight = MeasureFollowing(folder, quick ? 1 : kManySeconds);
    const int newFiles = quick ? 30 : 100;
    std::printf("A pattern's new files, %d made 10-40 ms apart: the delay from a file's making "
                "to its first line's delivery\n",
                newFiles);
    bool newFilesRight = true;
    for (const NewFileFinding finding :
         {NewFileFinding::WatchedFolder, NewFileFinding::WatchedNewFolders,
          NewFileFinding::LookEveryHalfSecond})
        newFilesRight = MeasureNewFiles(folder, newFiles, finding) && newFilesRight;
    if (ownFolder) {
        for (const std::vector<std::string>* paths : {&large, &many})
            for (const std::string& path : *paths)
                unlink(path.c_str());
        rmdir(folder.c_str());
    }
    return largeRight && manyRight && followRight && newFilesRight ? 0 : 1;
}
