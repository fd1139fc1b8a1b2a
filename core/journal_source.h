// The journal as a source of lines, through libsystemd's sd-journal: the local system journal, or
// the journal files in a folder (systemd-journal-remote writes one for each host that sends to
// it), narrowed by matches. Each entry is one line, in the form `journalctl -o short-iso` prints
// it, handed over with the entry's fields (LineFields).
//
// - It starts at the journal's end, as a file named with --tail does; Reload reads it from its
//   start.
// - The journal's own change notification (sd_journal_get_fd) is watched on a thread of the
//   source's, which takes in what it says (sd_journal_process) and calls the change callback.
// - It keeps its place by the cursor of the entry last read, across the rotation of journal
//   files and their vacuuming. When the files change and that entry is gone with them, entries
//   of its writer that had not been read yet are a loss: a divider (SourceDivider::Kind::Lost)
//   says how many went.
// - A message keeps its line feeds: the continuation lines follow the first, each indented to
//   the message's column, as journalctl prints them. NUL bytes and carriage returns are dropped
//   and invalid UTF-8 repaired, as in a file's lines, and a message is cut at a line's bound
//   (LineAssembler::kMaxLineBytes).
#pragma once

#include "core/file_sources.h"
#include "core/log_source.h"
#include "core/start_position.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sd_journal;

class JournalSource : public LogSource {
public:
    // When the entry last read is gone, its writer's next entry is looked for among this many
    // entries after it (the entries of other hosts come between).
    static constexpr int kLossScanEntries = 10000;

    JournalSource(SourceIdentity identity, JournalSelection selection, StartPosition start);
    ~JournalSource() override;

    bool Open() override;
    PollResult Read(Clock::time_point deadline, size_t byteBudget, SourceSink& sink) override;
    bool IsReadAbandoned() const override { return m_abandoned; }
    void Reload() override;
    void Stop() override;
    bool IsLoading() const override { return m_loading; }
    bool NotifyChanges(std::function<void()> onChange) override;
    uint64_t CutLines() const override { return m_cutLines; }
    uint64_t DroppedBytes() const override { return m_droppedBytes; }

protected:
    SourceState State(std::string& reason) const override;

private:
    // Opens the journal and places it; false (m_openError set) when it cannot be opened.
    bool OpenJournal();
    void CloseJournal();
    // Where the next entry is read: the start, just after the end, or after the entry last read.
    void Place();
    // Takes in the journal's change notification; true when entries came or files changed.
    bool ProcessChanges();
    // Whether the folder holds journal files (the local journal always counts as having them).
    bool HasJournalFiles() const;
    // The next entry to deliver: 1, 0 at the end, negative for an error of the journal's.
    int NextEntry();
    // After the files changed: is the entry last read still there (2: then the next one is
    // read)? If not, the journal is on the first entry after its place (1) or at the end (0),
    // and its writer's next entry tells what was lost.
    int CheckPlace();
    // At an entry while a loss is looked for: a divider for the entries of the writer of the
    // entry last read that went unread.
    void CheckLoss(SourceSink& sink);
    // Delivers the current entry, unless it has no message (journalctl shows none such either);
    // the bytes delivered.
    size_t DeliverEntry(SourceSink& sink);
    void StartNotifier();
    void StopNotifier();
    void RunNotifier();

    JournalSelection m_selection;
    StartPosition m_start;
    sd_journal* m_journal = nullptr;
    // sd-journal is not thread-safe: the notifier's thread and the poller take turns.
    std::mutex m_journalMutex;
    std::function<void()> m_onChange;
    std::thread m_notifier;
    int m_stopEvent = -1;
    std::atomic<bool> m_filesChanged{false};
    // The cursor of the entry last read; empty before the first.
    std::string m_cursor;
    // Looking for a loss: the writer and sequence number of the entry last read, gone with its
    // file, and how many entries of other writers may still come before its writer's next.
    std::string m_lossWriter;
    uint64_t m_lossSequence = 0;
    int m_lossScanLeft = 0;
    bool m_fromStart = false;
    bool m_loading = true;
    bool m_stopped = false;
    bool m_inRead = false;
    bool m_abandoned = false;
    bool m_waitingForFiles = false;
    int m_openError = 0;
    // The journal's last error while reading, as text; empty when it read well.
    std::string m_readError;
    uint64_t m_cutLines = 0;
    uint64_t m_droppedBytes = 0;
    // Kept from entry to entry for their memory.
    std::string m_line;
    std::string m_rawMessage;
    std::string m_message;
    std::string m_scratch;
    LineFields m_fields;
};

// An entry's cursor's writer (s=) and sequence number (i=); false when the cursor has none.
bool ParseJournalCursor(const std::string& cursor, std::string& writer, uint64_t& sequence);

// Every kind of source: the journal where the request names one, files otherwise.
class LogSourceFactory : public FileSourceFactory {
public:
    std::unique_ptr<LogSource> MakeSource(const SourceRequest& request,
                                          SourceIdentity identity) override;
};
