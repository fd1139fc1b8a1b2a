// The journal as a source, measured beside journalctl on the same journals: a folder of journal
// files that systemd-journal-remote wrote, read whole, and entries sent through
// systemd-journal-upload to a systemd-journal-remote listening on loopback while the window
// follows its folder, each entry carrying the moment it was sent.
#pragma once

#include "bench/bench_support.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

constexpr int kJournalProbes = 300;

// Where Debian puts systemd-journal-remote and systemd-journal-upload, off PATH; "" when either
// is missing.
std::string JournalRemoteFolder();

// Fills `folder` with `entries` entries of three machines in turn (some 120 bytes of message
// each, one in 33 an error), written by systemd-journal-remote from the export format, as it
// writes what the machines send it; it splits them into files of its own size. The seconds it
// took.
double MakeJournalFolder(const std::string& folder, long entries);

// systemd-journal-remote listening on a free loopback port and writing into `folder`, an uploader
// (systemd-journal-upload) sending it what is written to its standard input, and `journalctl
// --directory FOLDER -f`, the journal's own follower, as the baseline. Probes are sent one at a
// time at random moments, DelayProber's gaps apart, each noted just before it is handed to the
// uploader: the collector cannot write it any earlier.
class JournalProber {
public:
    explicit JournalProber(const std::string& folder);
    ~JournalProber();
    JournalProber(const JournalProber&) = delete;
    JournalProber& operator=(const JournalProber&) = delete;

    // One entry, "[bench] probe -1: ...", and its wait until journalctl has it: the collector's
    // journal file is in the folder from then on.
    void SendFirst();
    // Sends `probes` probes from a thread of its own, "[bench] probe N: ...".
    void Start(int probes);
    int Sent() const { return m_sent.load(std::memory_order_acquire); }
    Clock::time_point SentAt(int probe) const { return m_sentAt[size_t(probe)]; }
    // When journalctl printed each probe; the clock's zero until it did.
    Clock::time_point JournalctlHadAt(int probe) const { return m_journalctlAt[size_t(probe)]; }
    bool JournalctlHadAll() const;

private:
    void Send(int probe);
    void Probe(int probes);
    void ReadJournalctl();

    std::string m_folder;
    std::unique_ptr<ChildProcess> m_remote;
    FILE* m_upload = nullptr;
    std::unique_ptr<ChildProcess> m_journalctl;
    std::vector<Clock::time_point> m_sentAt;
    std::vector<Clock::time_point> m_journalctlAt;
    std::atomic<bool> m_firstHad{false};
    std::atomic<int> m_sent{0};
    std::thread m_probes;
    std::thread m_reader;
};

struct JournalFigures {
    long entries = 0;
    double makeSeconds = 0;
    // `journalctl --directory DIR -o short-iso | wc -l`, the best of three.
    double journalctlSeconds = 0;
    // Reload of --journal-dir DIR, best of three: through a script that logs every entry as a
    // row, and through one that only counts them.
    double reloadSeconds = 0;
    double countingReloadSeconds = 0;
    // From the probe's hand-over to the uploader until handleLine had it, and until journalctl
    // -f printed it (sorted).
    std::vector<double> delaysMs;
    std::vector<double> journalctlDelaysMs;
};

void PrintJournal(const JournalFigures& figures);
