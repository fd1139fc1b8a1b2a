/*
 * Reads a file as one stream of plain bytes, whether it is stored as it is or compressed with
 * gzip, zstd, bzip2 or xz. Open loads the first block, tells the format from its leading bytes,
 * not from the file's name, and picks a Decoder, or none for a plain file. Read then either copies
 * bytes through or runs the decoder over blocks that Refill loads, restarting it for each further
 * member. All failures after opening go through Break, which records the error and marks the
 * reader finished, so that later calls to Read give 0.
 */
#include "core/compressed_file.h"

#include <bzlib.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>
#include <zstd.h>

namespace {

// substr stops at the end of the bytes, so a file shorter than the magic simply does not match.
bool StartsWith(std::string_view bytes, std::string_view magic) {
    return bytes.substr(0, magic.size()) == magic;
}

// zstd's window is a power of two; the largest one within the decoder memory limit.
int WindowLogWithin(uint64_t bytes) {
    // Rises while the next power still fits: for 100 bytes it stops at 6, since 64 fits and 128
    // does not.
    int log = 0;
    while ((uint64_t(2) << log) <= bytes)
        ++log;
    return log;
}

// The libraries count in unsigned int: a longer buffer is handed over in parts.
unsigned UnsignedLength(const unsigned char* begin, const unsigned char* end) {
    // The rest is not lost: the decoder moves the pointers only past what it used, and the
    // caller's next round offers what remains.
    return unsigned(std::min<size_t>(size_t(end - begin), UINT_MAX));
}

} // namespace

// Too few bytes, or none at all, give None, so an empty file is read as a plain one.
Compression CompressionOfBytes(std::string_view firstBytes) {
    using namespace std::string_view_literals;
    if (StartsWith(firstBytes, "\x1F\x8B"sv))
        return Compression::Gzip;
    // A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F, little-endian).
    if (StartsWith(firstBytes, "\x28\xB5\x2F\xFD"sv) ||
        (firstBytes.size() >= 4 && (static_cast<unsigned char>(firstBytes[0]) & 0xF0) == 0x50 &&
         firstBytes.substr(1, 3) == "\x2A\x4D\x18"sv))
        return Compression::Zstd;
    // The digit after "BZh" is the block size, 1 to 9; asking for it keeps text that merely starts
    // with these letters from passing as bzip2.
    if (firstBytes.size() >= 4 && StartsWith(firstBytes, "BZh"sv) && firstBytes[3] >= '1' &&
        firstBytes[3] <= '9')
        return Compression::Bzip2;
    // The literal is split because "\xFD7" would be read as one longer hex escape. The sv suffix
    // keeps the zero byte at the end as part of the magic.
    if (StartsWith(firstBytes, "\xFD"
                               "7zXZ\0"sv))
        return Compression::Xz;
    return Compression::None;
}

const char* CompressionName(Compression compression) {
    switch (compression) {
    case Compression::Gzip:
        return "gzip";
    case Compression::Zstd:
        return "zstd";
    case Compression::Bzip2:
        return "bzip2";
    case Compression::Xz:
        return "xz";
    case Compression::None:
        break;
    }
    return "plain";
}

// Three wordings: a plain file can only fail in reading; data cut short needs no reason, as the
// offset is the end of the file; anything else gives the place and the reason.
std::string DecompressionError::Text() const {
    const std::string of = " of " + std::to_string(fileSize);
    if (compression == Compression::None)
        return "reading failed at byte " + std::to_string(offset) + of + " (" + reason + ")";
    const std::string name = CompressionName(compression);
    if (cutShort)
        return name + " data cut short: the file ends at byte " + std::to_string(offset) +
               " in the middle of its compressed data; what came before was read";
    return name + " data broken at byte " + std::to_string(offset) + of + " (" + reason +
           "); what came before it was read";
}

// One format's decoder: decompresses what it is given into the room it is given, member after
// member.
class CompressedFileReader::Decoder {
public:
    enum class Step {
        Going,       // took input or gave output, or needs more input
        MemberEnded, // a member (gzip), frame (zstd) or stream (bzip2, xz) ended
        Failed,      // Failure() says why
    };
    // Virtual because the reader owns its decoder through a pointer to this base.
    virtual ~Decoder() = default;
    // Moves `input` past what it took and `output` past what it gave. `lastInput`: the input
    // given is all the file has left.
    virtual Step Decode(const unsigned char*& input, const unsigned char* inputEnd,
                        unsigned char*& output, unsigned char* outputEnd, bool lastInput) = 0;
    // After MemberEnded, with more of the file left: ready for the next member.
    virtual bool Restart() = 0;
    const std::string& Failure() const { return m_failure; }

protected:
    // Returns Failed so that a decoder can record the reason and leave in one statement.
    Step Fail(std::string why) {
        m_failure = std::move(why);
        return Step::Failed;
    }
    std::string m_failure;
};

namespace {

using Decoder = CompressedFileReader::Decoder;
using Step = Decoder::Step;

// zlib's state points back at m_stream, so the object must stay where it was built. Moving a
// reader hands over only the pointer to it. The same holds for the bzip2 decoder.
class GzipDecoder final : public Decoder {
public:
    // 16 + the largest window: gzip members only, with their header and check.
    GzipDecoder() { m_ready = inflateInit2(&m_stream, 16 + MAX_WBITS) == Z_OK; }
    ~GzipDecoder() override {
        if (m_ready)
            inflateEnd(&m_stream);
    }
    Step Decode(const unsigned char*& input, const unsigned char* inputEnd, unsigned char*& output,
                unsigned char* outputEnd, bool) override {
        // A constructor cannot return a failure, so a failed set-up is reported by the first
        // Decode.
        if (!m_ready)
            return Fail("out of memory");
        // The cast is for zlib's interface only; inflate does not write to its input.
        m_stream.next_in = const_cast<unsigned char*>(input);
        m_stream.avail_in = UnsignedLength(input, inputEnd);
        m_stream.next_out = output;
        m_stream.avail_out = UnsignedLength(output, outputEnd);
        const int status = inflate(&m_stream, Z_NO_FLUSH);
        // Taken over before the status is looked at, so that the caller's offset is right for a
        // failure too.
        input = m_stream.next_in;
        output = m_stream.next_out;
        switch (status) {
        case Z_OK:
        case Z_BUF_ERROR: // no progress possible with what it was given
            return Step::Going;
        case Z_STREAM_END:
            return Step::MemberEnded;
        default:
            // zlib does not set a message for each error; zError gives a general text for the
            // status instead.
            return Fail(m_stream.msg != nullptr ? m_stream.msg : zError(status));
        }
    }
    bool Restart() override { return inflateReset(&m_stream) == Z_OK; }

private:
    z_stream m_stream{};
    bool m_ready = false;
};

class ZstdDecoder final : public Decoder {
public:
    ZstdDecoder() : m_context(ZSTD_createDCtx()) {
        // A frame that asks for a larger window is refused by Decode with an error, instead of the
        // decoder allocating whatever the frame's header demands.
        if (m_context != nullptr)
            ZSTD_DCtx_setParameter(m_context, ZSTD_d_windowLogMax,
                                   WindowLogWithin(CompressedFileReader::kDecoderMemoryLimit));
    }
    // ZSTD_freeDCtx accepts null, so a failed creation needs no check here.
    ~ZstdDecoder() override { ZSTD_freeDCtx(m_context); }
    Step Decode(const unsigned char*& input, const unsigned char* inputEnd, unsigned char*& output,
                unsigned char* outputEnd, bool) override {
        if (m_context == nullptr)
            return Fail("out of memory");
        ZSTD_inBuffer in{input, size_t(inputEnd - input), 0};
        ZSTD_outBuffer out{output, size_t(outputEnd - output), 0};
        const size_t status = ZSTD_decompressStream(m_context, &out, &in);
        // zstd counts from the start of the buffers it was given, so its positions are added to
        // the pointers, before the error check and for the same reason as with gzip.
        input += in.pos;
        output += out.pos;
        if (ZSTD_isError(status))
            return Fail(ZSTD_getErrorName(status));
        // 0: a frame was decoded and all of it given out.
        return status == 0 ? Step::MemberEnded : Step::Going;
    }
    bool Restart() override {
        // Resets the session only: the window limit set in the constructor stays in force for the
        // next frame.
        return !ZSTD_isError(ZSTD_DCtx_reset(m_context, ZSTD_reset_session_only));
    }

private:
    ZSTD_DCtx* m_context;
};

class Bzip2Decoder final : public Decoder {
public:
    Bzip2Decoder() { Init(); }
    ~Bzip2Decoder() override { End(); }
    Step Decode(const unsigned char*& input, const unsigned char* inputEnd, unsigned char*& output,
                unsigned char* outputEnd, bool) override {
        if (!m_ready)
            return Fail("out of memory");
        m_stream.next_in = reinterpret_cast<char*>(const_cast<unsigned char*>(input));
        m_stream.avail_in = UnsignedLength(input, inputEnd);
        m_stream.next_out = reinterpret_cast<char*>(output);
        m_stream.avail_out = UnsignedLength(output, outputEnd);
        const int status = BZ2_bzDecompress(&m_stream);
        input = reinterpret_cast<const unsigned char*>(m_stream.next_in);
        output = reinterpret_cast<unsigned char*>(m_stream.next_out);
        switch (status) {
        case BZ_OK:
            return Step::Going;
        case BZ_STREAM_END:
            return Step::MemberEnded;
        case BZ_DATA_ERROR:
            return Fail("data integrity error");
        case BZ_DATA_ERROR_MAGIC:
            return Fail("not bzip2 data");
        case BZ_MEM_ERROR:
            return Fail("out of memory");
        default:
            return Fail("error " + std::to_string(status));
        }
    }
    // libbz2 has no call to reset a stream, so it is torn down and set up again.
    bool Restart() override {
        End();
        Init();
        return m_ready;
    }

private:
    void Init() {
        // Clears what the last stream left; null allocators make libbz2 use malloc and free.
        m_stream = bz_stream{};
        m_ready = BZ2_bzDecompressInit(&m_stream, 0, 0) == BZ_OK;
    }
    void End() {
        if (m_ready)
            BZ2_bzDecompressEnd(&m_stream);
        // Keeps the destructor from ending the stream a second time when the Init after it fails.
        m_ready = false;
    }
    bz_stream m_stream{};
    bool m_ready = false;
};

class XzDecoder final : public Decoder {
public:
    XzDecoder() { Init(); }
    ~XzDecoder() override { lzma_end(&m_stream); }
    Step Decode(const unsigned char*& input, const unsigned char* inputEnd, unsigned char*& output,
                unsigned char* outputEnd, bool lastInput) override {
        // Any failed set-up is reported as lack of memory.
        if (m_initStatus != LZMA_OK)
            return Fail("out of memory");
        m_stream.next_in = input;
        m_stream.avail_in = size_t(inputEnd - input);
        m_stream.next_out = output;
        m_stream.avail_out = size_t(outputEnd - output);
        // Streams one after another (and their padding) are one: the end is known only once the
        // decoder is told that no more input comes.
        const lzma_ret status = lzma_code(&m_stream, lastInput ? LZMA_FINISH : LZMA_RUN);
        input = m_stream.next_in;
        output = m_stream.next_out;
        switch (status) {
        case LZMA_OK:
        case LZMA_BUF_ERROR: // no progress possible with what it was given
            return Step::Going;
        case LZMA_STREAM_END:
            return Step::MemberEnded;
        case LZMA_MEMLIMIT_ERROR:
            // Shifting by 20 turns bytes into MiB: 67108864 becomes 64.
            return Fail("it needs more than " +
                        std::to_string(CompressedFileReader::kDecoderMemoryLimit >> 20) +
                        " MiB of memory to decompress");
        case LZMA_FORMAT_ERROR:
            return Fail("not xz data");
        case LZMA_OPTIONS_ERROR:
            return Fail("options this reader does not support");
        case LZMA_DATA_ERROR:
            return Fail("corrupt data");
        case LZMA_MEM_ERROR:
            return Fail("out of memory");
        default:
            return Fail("error " + std::to_string(int(status)));
        }
    }
    bool Restart() override {
        lzma_end(&m_stream);
        Init();
        return m_initStatus == LZMA_OK;
    }

private:
    void Init() {
        m_stream = LZMA_STREAM_INIT;
        // With LZMA_CONCATENATED the end comes only after LZMA_FINISH. Decompress provides for
        // this by calling Decode once more with empty input when the file has ended.
        m_initStatus = lzma_stream_decoder(&m_stream, CompressedFileReader::kDecoderMemoryLimit,
                                           LZMA_CONCATENATED);
    }
    lzma_stream m_stream = LZMA_STREAM_INIT;
    lzma_ret m_initStatus = LZMA_OK;
};

std::unique_ptr<Decoder> MakeDecoder(Compression compression) {
    switch (compression) {
    case Compression::Gzip:
        return std::make_unique<GzipDecoder>();
    case Compression::Zstd:
        return std::make_unique<ZstdDecoder>();
    case Compression::Bzip2:
        return std::make_unique<Bzip2Decoder>();
    case Compression::Xz:
        return std::make_unique<XzDecoder>();
    case Compression::None:
        break;
    }
    // Null means plain: Read goes by it to choose ReadPlain.
    return nullptr;
}

} // namespace

// Defined here, like the destructor and the moves, because they need the full Decoder type, which
// only this file has.
CompressedFileReader::CompressedFileReader() = default;

CompressedFileReader::~CompressedFileReader() {
    Close();
}

CompressedFileReader::CompressedFileReader(CompressedFileReader&& other) noexcept {
    *this = std::move(other);
}

CompressedFileReader& CompressedFileReader::operator=(CompressedFileReader&& other) noexcept {
    // Without this check, Close would shut the very descriptor that is to be kept.
    if (this == &other)
        return *this;
    Close();
    // The source gives up the descriptor, or its destructor would close it under the new owner.
    // Its buffer positions go to 0 because its buffer is gone.
    m_descriptor = std::exchange(other.m_descriptor, -1);
    m_openError = other.m_openError;
    m_compression = other.m_compression;
    m_fileSize = other.m_fileSize;
    m_decoder = std::move(other.m_decoder);
    m_input = std::move(other.m_input);
    m_inputBegin = std::exchange(other.m_inputBegin, 0);
    m_inputEnd = std::exchange(other.m_inputEnd, 0);
    m_inputOffset = other.m_inputOffset;
    m_fileEnded = other.m_fileEnded;
    m_finished = other.m_finished;
    m_error = std::move(other.m_error);
    return *this;
}

void CompressedFileReader::Close() {
    if (m_descriptor >= 0)
        close(m_descriptor);
    // Makes a second Close harmless; otherwise it could close an unrelated file that was given the
    // same number since.
    m_descriptor = -1;
}

bool CompressedFileReader::Open(const std::string& utf8Path) {
    *this = CompressedFileReader();
    // Never waits: a FIFO without a writer is refused below, not waited for.
    const int descriptor = open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        m_openError = errno;
        return false;
    }
    struct stat status;
    // errno is saved at once, because the close below may change it.
    const int statusError = fstat(descriptor, &status) == 0 ? 0 : errno;
    if (statusError != 0 || !S_ISREG(status.st_mode)) {
        // A directory gets its own error; whatever else is not a regular file, such as a FIFO or a
        // device, is reported as ENODEV.
        m_openError = statusError != 0 ? statusError : S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
        close(descriptor);
        return false;
    }
    m_descriptor = descriptor;
    m_fileSize = uint64_t(status.st_size);
    // The bytes start uninitialised; only those below m_inputEnd, filled by Refill, may be read.
    m_input.reset(new unsigned char[kInputBytes]);
    if (!Refill())
        return true; // Read tells the error
    m_compression = CompressionOfBytes(
        std::string_view(reinterpret_cast<const char*>(m_input.get()), m_inputEnd));
    m_decoder = MakeDecoder(m_compression);
    return true;
}

uint64_t CompressedFileReader::CompressedBytesRead() const {
    // m_inputOffset is the place in the file of the buffer's first byte. With 4096 bytes read
    // earlier and 100 of this block used, the result is 4196.
    return m_inputOffset + m_inputBegin;
}

size_t CompressedFileReader::Read(char* buffer, size_t capacity) {
    // Apart from a capacity of 0 or a reader that is not open, 0 means the end or an error, and
    // m_error tells which.
    if (m_finished || m_descriptor < 0 || capacity == 0)
        return 0;
    return m_decoder ? Decompress(buffer, capacity) : ReadPlain(buffer, capacity);
}

size_t CompressedFileReader::ReadPlain(char* buffer, size_t capacity) {
    // The first bytes, read to tell the format, come first; then the file straight into the
    // caller's buffer.
    if (m_inputBegin != m_inputEnd) {
        const size_t count = std::min(capacity, m_inputEnd - m_inputBegin);
        std::memcpy(buffer, m_input.get() + m_inputBegin, count);
        m_inputBegin += count;
        return count;
    }
    for (;;) {
        // A short count is passed on as it is; only a count of 0 is the end of the file.
        const ssize_t count = read(m_descriptor, buffer, capacity);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Break(CompressedBytesRead(), false, std::strerror(errno));
        else if (count == 0)
            m_finished = true;
        else
            m_inputOffset += uint64_t(count);
        // The buffer's positions stay equal from here on, so adding to m_inputOffset alone keeps
        // CompressedBytesRead right: 4096 bytes from the buffer and 1000 read directly make 5096.
        return count > 0 ? size_t(count) : 0;
    }
}

size_t CompressedFileReader::Decompress(char* buffer, size_t capacity) {
    auto* output = reinterpret_cast<unsigned char*>(buffer);
    unsigned char* const outputEnd = output + capacity;
    // Runs until the caller's buffer is full or the reader is finished. Each break below follows a
    // Break or the end of the data, so a result shorter than `capacity` is the last one.
    while (output != outputEnd) {
        // At the end of the file the decoder is still called, with no input, since it may hold
        // output that did not fit before.
        if (m_inputBegin == m_inputEnd && !m_fileEnded && !Refill())
            break;
        const unsigned char* input = m_input.get() + m_inputBegin;
        const unsigned char* const inputBefore = input;
        unsigned char* const outputBefore = output;
        const Decoder::Step step =
            m_decoder->Decode(input, m_input.get() + m_inputEnd, output, outputEnd, m_fileEnded);
        // Stored before the step is judged, so that the offset in an error counts what the decoder
        // took.
        m_inputBegin = size_t(input - m_input.get());
        if (step == Step::Failed) {
            Break(CompressedBytesRead(), false, m_decoder->Failure());
            break;
        }
        if (step == Step::MemberEnded) {
            // Whether the file ends here shows only once more input was asked for: a member may
            // end exactly at the end of a block.
            if (m_inputBegin == m_inputEnd && !m_fileEnded && !Refill())
                break;
            if (m_inputBegin == m_inputEnd) {
                m_finished = true;
                break;
            }
            // Another member follows, or bytes that are none, which the decoder then refuses.
            if (!m_decoder->Restart()) {
                Break(CompressedBytesRead(), false, "out of memory");
                break;
            }
            continue;
        }
        // Any progress is reason enough to go round again.
        if (input != inputBefore || output != outputBefore)
            continue;
        // Nothing taken or given: the decoder waits for more input, which the top of the loop
        // reads, unless the file has no more.
        const bool inputLeft = m_inputBegin != m_inputEnd;
        if (!inputLeft && !m_fileEnded)
            continue;
        // If the file ended at byte 1000 within a member, the last Refill moved the offset to 1000
        // and read nothing, so the error says cut short at 1000. Input left over that the decoder
        // will not take is reported as broken data instead.
        Break(CompressedBytesRead(), !inputLeft,
              inputLeft ? "the decoder takes no more of it" : "");
        break;
    }
    // Counts what was decoded before a failure as well, so the caller still gets it.
    return size_t(output - reinterpret_cast<unsigned char*>(buffer));
}

// To be called only when the buffer is used up: whatever was left in it would be skipped. False
// means that Break has recorded the error.
bool CompressedFileReader::Refill() {
    // The block just used now lies before the buffer, so its length joins the offset before the
    // positions are cleared.
    m_inputOffset += m_inputEnd;
    m_inputBegin = m_inputEnd = 0;
    for (;;) {
        const ssize_t count = read(m_descriptor, m_input.get(), kInputBytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            Break(m_inputOffset, false, std::strerror(errno));
            return false;
        }
        m_inputEnd = size_t(count);
        // Only an empty read marks the end, not a short one, so the end is known one call after
        // the last bytes.
        m_fileEnded = count == 0;
        return true;
    }
}

void CompressedFileReader::Break(uint64_t offset, bool cutShort, std::string reason) {
    DecompressionError error;
    error.compression = m_compression;
    error.offset = offset;
    // The file may have grown while it was read: the size is never below what was read.
    error.fileSize = std::max(m_fileSize, m_inputOffset + m_inputEnd);
    error.cutShort = cutShort;
    error.reason = std::move(reason);
    m_error = std::move(error);
    // Stops all further reading, so the first error is the one that stays.
    m_finished = true;
}

// No value means that the file could not be opened or read, which is not the same as None, a file
// that was read and has no known magic.
std::optional<Compression> CompressionOfFile(const std::string& utf8Path) {
    const int descriptor = open(utf8Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    char bytes[kCompressionMagicBytes];
    const ssize_t count = read(descriptor, bytes, sizeof bytes);
    // Closed before the count is checked, so that a failed read does not leak the descriptor.
    close(descriptor);
    if (count < 0)
        return std::nullopt;
    return CompressionOfBytes(std::string_view(bytes, size_t(count)));
}
