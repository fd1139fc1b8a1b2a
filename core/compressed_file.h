// Reading a compressed log (rotated history such as app.log.2.gz) whole, as a stream of blocks of
// its decompressed bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// How a file's bytes are compressed, as its first bytes say (the name is not asked).
enum class Compression { None, Gzip, Zstd, Bzip2, Xz };

// The compression whose magic bytes `firstBytes` begin with; None for anything else, also for
// fewer bytes than a magic needs. Six bytes are enough to tell.
constexpr size_t kCompressionMagicBytes = 6;
Compression CompressionOfBytes(std::string_view firstBytes);
// The format's name as people know it: "gzip", "zstd", "bzip2", "xz"; "plain" for None.
const char* CompressionName(Compression compression);

// Where and why reading a compressed file stopped before its end.
struct DecompressionError {
    Compression compression = Compression::None;
    // Where in the (compressed) file it broke: the byte the decoder had taken up to when it found
    // the fault (which is within what it took: zstd and xz take data in blocks before they look
    // at it), or the file's size when the file ends in the middle of the compressed data.
    uint64_t offset = 0;
    uint64_t fileSize = 0;
    // The file ends before its compressed data does (cut short), as opposed to bytes that are
    // not what the format allows there.
    bool cutShort = false;
    // The library's or the system's words for what went wrong; empty for a cut.
    std::string reason;

    // One sentence for the user, naming the format and the byte, such as "gzip data broken at
    // byte 1234 of 5678 (invalid block type); what came before it was read".
    std::string Text() const;
};

// Reads one file from its start to its end: a gzip (also of several members, as `cat a.gz b.gz`
// makes), zstd (of several frames), bzip2 (of several streams) or xz file is decompressed, any
// other file is read as it is, so a plain file named like a compressed one reads as its text.
// The format is chosen by the file's magic bytes. Memory stays bounded whatever the file holds:
// the reader keeps one input buffer (kInputBytes) and the decoder's state, at most
// kDecoderMemoryLimit (a file that needs more, such as a zstd frame of a larger window, is
// refused with an error); each Read gives at most what the caller has room for, so a small file
// that decompresses to gigabytes (a decompression bomb) comes as many blocks, for the caller to
// hand on or stop.
//
// A file that is corrupt or cut short gives what could be decompressed before the place where it
// breaks, then Error() says where. Not thread-safe; movable.
class CompressedFileReader {
public:
    static constexpr size_t kInputBytes = size_t(64) << 10;
    static constexpr uint64_t kDecoderMemoryLimit = uint64_t(128) << 20;

    CompressedFileReader();
    ~CompressedFileReader();
    CompressedFileReader(CompressedFileReader&& other) noexcept;
    CompressedFileReader& operator=(CompressedFileReader&& other) noexcept;

    // Opens the file and reads its first bytes to tell the format. False when it cannot be opened
    // or is not a regular file; OpenError() then gives the reason (an errno value: EISDIR for a
    // folder, ENODEV for a FIFO or device).
    bool Open(const std::string& utf8Path);
    int OpenError() const { return m_openError; }
    Compression Kind() const { return m_compression; }

    // Puts up to `capacity` decompressed bytes into `buffer` and gives their number: 0 only at
    // the end of the data, or once it broke (then Error() is set). Each call reads at most a
    // little more of the file than the bytes it gives need.
    size_t Read(char* buffer, size_t capacity);
    // Read gave everything: the end of the data, or where it broke.
    bool Finished() const { return m_finished; }
    const std::optional<DecompressionError>& Error() const { return m_error; }

    // Bytes of the file taken so far, and its size at the open: the progress of a long read.
    uint64_t CompressedBytesRead() const;
    uint64_t FileSize() const { return m_fileSize; }

    // What each format's library does behind the reader.
    class Decoder;

private:
    size_t ReadPlain(char* buffer, size_t capacity);
    size_t Decompress(char* buffer, size_t capacity);
    // Reads more of the file into the input buffer once it is used up; false when the read
    // fails (the error is set).
    bool Refill();
    void Break(uint64_t offset, bool cutShort, std::string reason);
    void Close();

    int m_descriptor = -1;
    int m_openError = 0;
    Compression m_compression = Compression::None;
    uint64_t m_fileSize = 0;
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<unsigned char[]> m_input;
    // The unused input is m_input[m_inputBegin, m_inputEnd); m_input[0] is the file's byte at
    // m_inputOffset.
    size_t m_inputBegin = 0;
    size_t m_inputEnd = 0;
    uint64_t m_inputOffset = 0;
    bool m_fileEnded = false;
    bool m_finished = false;
    std::optional<DecompressionError> m_error;
};

// The compression of the file at the path by its first bytes; nullopt when it cannot be read.
std::optional<Compression> CompressionOfFile(const std::string& utf8Path);
