// Following one log file: opening it, reading what is appended into memory ahead of the script,
// cutting it into lines and handing each complete line to a sink, within a time budget per poll.
#pragma once

#include "core/line_assembler.h"
#include "core/start_position.h"
#include "core/tail_file.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What one poll did.
struct PollResult {
    // The poll was part of the load (see LogFollower).
    bool loading = false;
    // True when the file was read to its end and everything read was delivered; false when the
    // deadline (or the read-ahead bound) came first, with data left that the next poll goes on
    // with.
    bool caughtUp = true;
    // The file shrank, was written again or its path names a new file: it is read again from its
    // start (the sink hears of it through OnRestartFound, and at its place among the lines
    // through OnRestart).
    bool reset = false;
    // A read of the file was attempted (it may have failed or found nothing).
    bool readAttempted = false;
    // Blocks read by this poll, and the size of the last one.
    unsigned blocksRead = 0;
    size_t lastBlockBytes = 0;
    // The last block was shorter than a full block: the read reached the end of the file.
    bool lastBlockWasShort = false;
    // The path could not be opened (again) in this poll: the system's reason (an errno value).
    // Every later poll tries again.
    int openError = 0;
    // A stream's writer closed it: nothing more comes until a writer opens it again.
    bool endOfStream = false;
    // Lines longer than LineAssembler::kMaxLineBytes that this poll began to cut.
    uint64_t linesCut = 0;
    // A stream has given nothing but NUL bytes for a while (a device such as /dev/zero): it is
    // read at kNulStreamBytesPerSecond until something else comes.
    bool onlyNulBytes = false;
};

// Where the file started again or ended, as the sink hears of it among the lines.
struct FileRestart {
    enum class Why {
        Truncated, // the file shrank below what was read
        Rewritten, // the bytes last read changed: the file was emptied and written again
        Replaced,  // the path names another file (rotation by rename)
        Reopened,  // the file could not be opened before (or was deleted) and now could
        Deleted,   // the file was deleted: read to its end and closed; the path is opened again
                   // once it names a file, which is then read from its start (Reopened)
    };
    Why why;
    // Bytes of the file known to be gone before they were read: those the file held beyond the
    // read-ahead when it was truncated. Lines written just before a truncation can vanish
    // unseen on top of these.
    uint64_t lostBytes = 0;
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
    // A block read was delivered whole: the read-ahead has room for another (which ReadAheadNow,
    // called from another thread, can read while delivery goes on).
    virtual void OnBlockDelivered() {}
    // The file started again: told once when the follower finds it, and again when delivery
    // reaches its place (the lines before were the old content's, those after are the new
    // content's; a partial line of the old content was delivered as it was, just before).
    virtual void OnRestartFound(const FileRestart& /*restart*/) {}
    virtual void OnRestart(const FileRestart& /*restart*/) {}
};

// The followed file and the reading state behind it.
//
// The first successful Start goes where the follower was told to start: the file's start (the
// whole file is delivered, as a load) or its end (what the file held before is not delivered).
// Every later open (a reload, a truncation, a rotation, an open that failed before) reads the
// file from its start. A follower is "loading" from its construction or a Reload until a poll
// catches up; the blocks read while loading are counted for the whole life of the follower.
//
// Each poll reads what the file holds into memory, up to the read-ahead bound (kReadAheadBytes
// unless given, kLoadReadAheadBytes at most while loading) ahead of what the sink has been given,
// and delivers from there, looking at the file again every few milliseconds of delivery: a
// truncation then destroys only bytes that were not read yet, and counts those of them it saw in
// the file. ReadAheadNow does the same reading from another thread as soon as the file changes, so
// that bytes a copy-truncate rotation is about to destroy are in memory even while the poller is
// busy. A stream (standard input as "-", a FIFO, a character device) is read by polls alone, as it
// comes, at most kStreamBytesPerPoll per poll, never waiting, with no truncation or rotation
// checks.
//
// ReadAheadNow may be called from any thread; everything else from one thread, the poller's.
class LogFollower {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBlockSize = 500000;
    static constexpr size_t kReadAheadBytes = size_t(64) << 20;
    // While loading, reading runs this far ahead at most, and no more than kLoadBlocksAhead
    // blocks: it is many times as fast as delivery, and a Reload over the rows of the one before
    // would otherwise take the memory of the whole read-ahead on top of theirs. (Many files
    // loaded at once, each with small blocks, then touch little memory each.)
    static constexpr size_t kLoadReadAheadBytes = size_t(2) << 20;
    static constexpr size_t kLoadBlocksAhead = 4;
    // During a load, the poll reads only when less than two blocks are read ahead: the rest is
    // read by ReadAheadNow, which the sink asks for as each block is delivered
    // (OnBlockDelivered), on a thread of its own. The poll's own reads took the GUI thread a
    // twentieth of a load.
    static constexpr size_t kStreamBytesPerPoll = size_t(8) << 20;
    // A stream that gives only NUL bytes is read this fast at most: it would otherwise take a
    // core to look at bytes that make no line.
    static constexpr size_t kNulStreamBytesPerSecond = size_t(1) << 20;
    // How many NUL bytes in a row, and nothing else, make a stream one of only NUL bytes.
    static constexpr size_t kNulRunOfAStream = size_t(1) << 20;
    // The path that names standard input.
    static constexpr const char* kStandardInput = "-";
    // After a rotation by rename, writers that reopen their log late go on writing to the old
    // file for a moment: it is read on until it has been quiet this long.
    static constexpr std::chrono::seconds kRotatedFileGrace{2};

    // `start`: where the first open begins to read. `readAheadBytes`: how far reading may run
    // ahead of delivery (at least two blocks). `blockSize`: the most one read takes (smaller
    // for one of many files followed at once, whose read-ahead they share).
    LogFollower(std::string utf8Path, StartPosition start, size_t readAheadBytes = kReadAheadBytes,
                size_t blockSize = kBlockSize);
    LogFollower(const LogFollower&) = delete;
    LogFollower& operator=(const LogFollower&) = delete;

    // Opens the file. False when it cannot be opened or is nothing that can be followed (a
    // directory); LastError() gives the reason. Polls then try again.
    bool Start();
    // Checks for truncation and rotation, reads ahead what was appended and delivers it until the
    // file's end or the deadline.
    PollResult Poll(Clock::time_point deadline, LineSink& sink);
    // The same, delivering lines of about `byteBudget` bytes at most (each counted with its line
    // feed; at least one line): for a caller that holds what it is given, such as a merge of
    // several files, and must bound that. What is left stays read ahead for the next poll.
    PollResult Poll(Clock::time_point deadline, LineSink& sink, size_t byteBudget);
    // True during a poll once what it was delivering is no longer wanted (a Stop, Reload or
    // Follow from inside the sink): the lines the sink holds back are dropped too.
    bool IsPollAbandoned() const { return m_abandonPoll; }
    // From any thread, typically a change notification's: reads what was appended to the open
    // file into the read-ahead at once (and drops it again when the check that follows finds the
    // file written anew before the read), for the next poll to deliver; when that read brings
    // nothing new, checks for truncation, rotation and deletion and reads on.
    // True when the caller should wake the poller: something came for it, or the file is not open
    // and the poller has to try again. Says so at most once between two polls.
    bool ReadAheadNow();
    // Closes the file and forgets what was read; the next Start reads the file whole.
    void Reload();
    // Reload, on another file: from now on the follower follows `path`, and the next Start reads
    // it whole.
    void Follow(std::string path);
    // Closes the file and drops what was read but not delivered: no line is delivered after it.
    // Polls go on: a file that shrinks afterwards is opened again.
    void Stop();

    // Gives back the blocks kept for the next reads: for the end of a load, whose many blocks a
    // steady follow, reading a block at a time, would keep for good.
    void ReleaseKeptBlocks();
    // Blocks kept for the next reads.
    size_t KeptBlockCount() const;

    const std::string& Path() const { return m_path; }
    bool IsOpen() const;
    bool IsLoading() const { return m_loading; }
    // Standard input, a FIFO or a device: read once, never again.
    bool IsStream() const;
    unsigned BlockCounter() const { return m_blockCounter; }
    // The file's size at the previous look at it; -1 when not known yet.
    int64_t LastFileSize() const;
    // Lines cut at LineAssembler::kMaxLineBytes, and the bytes they lost, over the follower's
    // life.
    uint64_t CutLines() const { return m_pendingLine.CutLines() + m_rotatedPendingLine.CutLines(); }
    uint64_t DroppedBytes() const {
        return m_pendingLine.DroppedBytes() + m_rotatedPendingLine.DroppedBytes();
    }
    // Lines delivered since the last Start, and their bytes, each line with its line feed.
    uint64_t DeliveredLines() const { return m_deliveredLines; }
    uint64_t DeliveredBytes() const { return m_deliveredBytes; }
    // Bytes read ahead and not yet delivered.
    size_t BufferedBytes() const { return m_bufferedBytes.load(std::memory_order_relaxed); }
    // The reason of the last failed open (an errno value; EISDIR for a directory), 0 when none.
    int LastError() const;

private:
    // Read-ahead: blocks of the file in order, and the places where the file started again.
    struct Chunk {
        enum class Kind {
            Bytes,
            Restart,
            RotatedFileEnd, // the file rotated away was quiet long enough and is closed
        };
        Kind kind = Kind::Bytes;
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
        size_t delivered = 0;
        // The bytes are a whole block that can be reused; a short read keeps only what it read.
        bool fullCapacity = false;
        // Written late to the file rotated away.
        bool fromRotatedFile = false;
        // The bytes begin at the file's (or the stream's) first byte, where a byte-order mark is
        // no text.
        bool startsFile = false;
        PlainLines plain;
        FileRestart restart{FileRestart::Why::Truncated, 0};
    };
    // What reads found besides their bytes, for the next poll to tell.
    struct ReadReport {
        bool readAttempted = false;
        // A read of the followed file found nothing (a stream: its writer closed it).
        bool emptyRead = false;
        bool endOfStream = false;
        bool onlyNulBytes = false;
        int openError = 0;
    };
    using Lock = std::unique_lock<std::mutex>;

    // The read side, with m_readMutex held.
    bool OpenPath();
    // Reads what was appended before the checks of a round, which then tell whether it still
    // belongs to the followed content. True when it read more of the same content up to the
    // file's end, so that the checks can wait.
    bool ReadBeforeChecking(Clock::time_point deadline);
    // Checks the file and reads ahead what it holds; true when it was read to its end. The poll
    // reads during a load only when the read-ahead runs low.
    enum class Reader { Poll, Other };
    bool ReadRound(Clock::time_point deadline, Reader reader);
    void TryToReopen();
    void CheckFile(Clock::time_point deadline);
    // The path is gone: when its file was deleted rather than moved away, it is read to its end
    // and closed.
    void CheckDeleted(Clock::time_point deadline);
    // What a stream may give this round: all it has, or for a stream of only NUL bytes what its
    // rate allows since the last round.
    size_t StreamBudget();
    void NoteStreamBytes(const char* bytes, size_t count);
    // How bytes read before stand in the file now.
    enum class LastBytes {
        Unchanged,
        Changed, // the file was emptied and written again
        Gone,    // the file is shorter than where they ended
    };
    // `expected`, read just before `offset` (nothing to compare when empty), against the file.
    LastBytes CompareBytesBefore(int64_t offset, const std::string& expected) const;
    // The `length` bytes of the file just before `offset`, as the file holds them now; nullopt
    // when the file no longer holds them all.
    std::optional<std::string> BytesBefore(int64_t offset, size_t length) const;
    // Bytes of a file of `size` bytes beyond the read position.
    uint64_t UnreadUpTo(int64_t size) const;
    void RestartFile(const FileRestart& restart);
    // Puts the restart at its place among what was read.
    void QueueRestart(const FileRestart& restart);
    // Reads blocks into the read-ahead until the end of the file, its bound or the deadline;
    // true when the end was reached.
    bool ReadAhead(Clock::time_point deadline);
    bool ReadInto(TailFile& file, bool rotatedFile, Clock::time_point deadline);
    void QueueBytes(std::unique_ptr<char[]> block, size_t size, bool rotatedFile, bool startsFile);
    // Late writes to the file rotated away, until it has been quiet for kRotatedFileGrace.
    void ReadRotatedFile(Clock::time_point deadline);
    void CloseRotatedFile();
    void CloseFiles();
    std::unique_ptr<char[]> TakeBlock();
    // Keeps a whole block for a later read, up to a few of them.
    void KeepSpareBlock(std::unique_ptr<char[]> block);
    void RememberLastBytes(const char* bytes, size_t length);

    // The delivery side, on the poller's thread.
    // Moves what was read to the chunks being delivered and tells the sink what was found.
    void TakeWhatWasRead(PollResult& result, LineSink& sink);
    void CountBlock(size_t bytes, PollResult& result, LineSink& sink);
    // Delivers what was read until it is all delivered (true) or the deadline.
    bool Deliver(LineSink& sink);
    // Delivers the lines of `chunk` from where it stands.
    size_t DeliverUntilDeadline(const Chunk& chunk, LineAssembler& assembler, LineSink& sink);
    void FlushPartialLine(LineAssembler& assembler, LineSink& sink);
    // Every line goes to the sink through here, which counts it.
    void Hand(LineSink& sink, std::string_view line);
    void FinishChunk(Chunk& chunk);
    void ForgetWhatWasRead();
    // The read-ahead and both partial lines.
    void DropWhatWasRead();
    void DropChunks(std::deque<Chunk>& chunks);
    void DropChunksFrom(std::deque<Chunk>& chunks, size_t first);

    // Changed by Follow alone, under m_readMutex: the read side reads it under that lock.
    std::string m_path;
    const size_t m_blockSize;
    const size_t m_readAheadBytes;
    // m_loading, for the read side.
    std::atomic<bool> m_readsForLoad{true};
    size_t ReadAheadLimit() const;

    // The read side.
    mutable std::mutex m_readMutex;
    TailFile m_file;
    bool m_isStream = false;
    // The file rotated away, read on for late writes.
    TailFile m_rotatedFile;
    Clock::time_point m_rotatedFileQuietSince;
    int64_t m_lastFileSize = -1;
    // Where the next read of the file starts, and the bytes just before it as they were read.
    int64_t m_readOffset = 0;
    std::string m_lastBytes;
    bool m_seekToEndOnFirstOpen;
    bool m_stopped = false;
    bool m_atEndOfStream = false;
    // The file was deleted and closed: the polls wait for the path to name a file again, and
    // their failing opens are no news.
    bool m_deleted = false;
    // NUL bytes a stream gave in a row, and when its budget was last counted.
    size_t m_nulRun = 0;
    Clock::time_point m_lastStreamRound;
    int m_lastError = 0;
    // Read and not taken by a poll yet.
    std::deque<Chunk> m_incoming;
    ReadReport m_report;
    bool m_pollerWoken = false;
    // Blocks kept for the next reads, so that a steady read does not allocate.
    std::vector<std::unique_ptr<char[]>> m_spareBlocks;

    // Shared: read ahead and not delivered yet.
    std::atomic<size_t> m_bufferedBytes{0};

    // The delivery side.
    std::deque<Chunk> m_readAhead;
    // Delivered blocks, given back for reuse at the next look at what was read.
    std::vector<std::unique_ptr<char[]>> m_deliveredBlocks;
    LineAssembler m_pendingLine;
    LineAssembler m_rotatedPendingLine;
    bool m_loading = true;
    bool m_inPoll = false;
    bool m_abandonPoll = false;
    unsigned m_blockCounter = 0;
    Clock::time_point m_deliveryDeadline;
    // When a poll last looked at the file and read what it held.
    Clock::time_point m_lastRound;
    // Counted as lines are handed to the sink, since the last Start; the poll delivers until
    // the bytes reach m_deliveryEnd.
    uint64_t m_deliveredLines = 0;
    uint64_t m_deliveredBytes = 0;
    uint64_t m_deliveryEnd = UINT64_MAX;
    bool BudgetSpent() const { return m_deliveredBytes >= m_deliveryEnd; }
};
