// Following one log file: opening it, reading what is appended in blocks, cutting it into lines
// and handing each complete line to a sink, within a time budget per poll.
#pragma once

#include "core/line_assembler.h"
#include "core/tail_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// What one poll did.
struct PollResult {
    // The poll was part of the load (see LogFollower).
    bool loading = false;
    // True when the file was read to its end; false when the deadline came first, with data left
    // that the next poll goes on with.
    bool caughtUp = true;
    // The file shrank or its path names a new file: it was opened again from its start.
    bool reset = false;
    // A read of the file was attempted (it may have failed or found nothing).
    bool readAttempted = false;
    // Blocks read by this poll, and the size of the last one.
    unsigned blocksRead = 0;
    size_t lastBlockBytes = 0;
    // The last block was shorter than a full block: the read reached the end of the file.
    bool lastBlockWasShort = false;
};

// Where the follower hands the lines it completes, in order, each once.
class LineSink {
public:
    virtual ~LineSink() = default;
    // The view is valid only during the call.
    virtual void OnLine(std::string_view line) = 0;
    // A block was read and its lines are about to be handed over; `soFar` is what the poll did up
    // to here. Lets the progress of a read show while its lines are delivered.
    virtual void OnBlockRead(const PollResult& /*soFar*/) {}
};

// The followed file and the reading state behind it. Not thread-safe.
//
// The first successful open goes to the end of the file: what the file held before the program
// started is not delivered. Every later open (a reload, a truncation, a rotation) reads the file
// from its start. A follower is "loading" from its construction or a Reload until a poll catches
// up; the blocks read while loading are counted for the whole life of the follower.
class LogFollower {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBlockSize = 500000;

    explicit LogFollower(std::string utf8Path);
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Opens the file. False when it cannot be opened: polls then read nothing until a truncation
    // check reopens it.
    bool Start();
    // Checks for truncation and rotation, then delivers what was appended until the file's end
    // or the deadline.
    PollResult Poll(Clock::time_point deadline, LineSink& sink);
    // Closes the file and forgets the partial line; the next Start reads the file whole.
    void Reload();
    // Closes the file. Polls go on: a file that shrinks afterwards is opened again.
    void Stop();

    const std::string& Path() const { return m_path; }
    bool IsOpen() const { return m_file.IsOpen(); }
    bool IsLoading() const { return m_loading; }
    unsigned BlockCounter() const { return m_blockCounter; }
    // The file's size at the previous poll; -1 when not known yet.
    int64_t LastFileSize() const { return m_lastFileSize; }

private:
    void CheckTruncation(PollResult& result, LineSink& sink);
    // Reads blocks until a short one or the deadline; false when stopped by the deadline.
    bool ReadToEnd(PollResult& result, LineSink& sink);
    // Cuts `bytes` into lines and delivers them until the deadline; gives the bytes taken.
    size_t DeliverUntilDeadline(const char* bytes, size_t length, LineSink& sink);

    std::string m_path;
    TailFile m_file;
    LineAssembler m_pendingLine;
    int64_t m_lastFileSize = -1;
    bool m_seekToEndOnFirstOpen = true;
    bool m_loading = true;
    unsigned m_blockCounter = 0;
    Clock::time_point m_deadline;
    // The rest of a block whose delivery the deadline cut short.
    std::string m_undeliveredBytes;
    std::unique_ptr<char[]> m_buffer;
};
