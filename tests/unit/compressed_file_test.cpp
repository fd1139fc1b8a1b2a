// Reading compressed history: files made in the test with each format's own library, read back
// whole, in several members, cut short, corrupt, and as the plain files a pattern may also match.
#include "../seeded_random.h"
#include "core/compressed_file.h"
#include "core/process_memory.h"

#include "temp_dir.h"

#include <bzlib.h>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <lzma.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace {

// The formats the looping tests walk through. None is left out, as Compress returns its text
// unchanged. A format added here also needs a case in Compress.
const Compression kFormats[] = {Compression::Gzip, Compression::Zstd, Compression::Bzip2,
                                Compression::Xz};

std::string CompressGzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // The helpers check with EXPECT because ASSERT returns without a value and so works only in
    // void functions.
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Asked after deflateInit2, since the bound depends on the settings and the wrapper. With that
    // much room a single Z_FINISH call writes everything and returns Z_STREAM_END.
    std::string out(deflateBound(&stream, uLong(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts off the unused room. Left in place, its zero bytes would follow the member as data that
    // belongs to no member.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string CompressZstd(const std::string& text) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // With the check of its content, as the zstd command writes it, so that corruption shows.
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    // ZSTD_compress2 uses the parameters set on the context, the checksum flag among them;
    // ZSTD_compressCCtx would ignore them.
    const size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    ZSTD_freeCCtx(context);
    return out;
}

std::string CompressBzip2(const std::string& text) {
    // The room bzip2 asks for in the worst case: one percent more than the input plus 600 bytes. A
    // text of 9 bytes gets 609.
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    unsigned size = unsigned(out.size());
    // `size` goes in as the room available and comes back as the bytes written. The const_cast is
    // needed because the interface takes a plain char pointer, though the source is only read.
    EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                       unsigned(text.size()), 9, 0, 0),
              BZ_OK);
    out.resize(size);
    return out;
}

std::string CompressXz(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    // The encoder starts writing at this position in `out` and moves it on, so it must begin at 0
    // and ends as the compressed size.
    size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                      reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                      reinterpret_cast<uint8_t*>(out.data()), &size, out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

// One member (gzip), frame (zstd) or stream (bzip2, xz) holding `text`.
std::string Compress(Compression compression, const std::string& text) {
    switch (compression) {
    case Compression::Gzip:
        return CompressGzip(text);
    case Compression::Zstd:
        return CompressZstd(text);
    case Compression::Bzip2:
        return CompressBzip2(text);
    case Compression::Xz:
        return CompressXz(text);
    // None falls out to the return below. Without a default label, compilers that check switches
    // over enums can warn about a format that has no case.
    case Compression::None:
        break;
    }
    return text;
}

// Log lines that do not compress to nearly nothing, so that the compressed file takes many
// reads of the input buffer, with non-ASCII text among them.
std::string SampleLog(int lines) {
    // A fixed seed makes the same log on every run, so the compressed sizes and the places where
    // tests cut or corrupt the data stay the same too.
    SeededRandom random(7);
    std::string log;
    char line[128];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(line, sizeof line,
                      "2027-01-02T10:%02d:%02d.%03u web%u nginx[%u]: GET /item/%u 200 %u ms "
                      "caf\xC3\xA9\n",
                      (i / 60) % 60, i % 60, random.Below(1000), random.Below(9),
                      random.Below(65536), random.Below(1000000), random.Below(5000));
        log += line;
    }
    return log;
}

// The sample log, and it compressed in each format, made once for the tests that share them.
const std::string& SampleText() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const std::string text = SampleLog(40000);
    return text;
}
const std::string& SampleCompressed(Compression format) {
    // References to a map's elements stay valid when others are inserted, so a caller can keep one
    // format's bytes while another format is added.
    static std::map<Compression, std::string> compressed;
    auto found = compressed.find(format);
    if (found == compressed.end())
        found = compressed.emplace(format, Compress(format, SampleText())).first;
    return found->second;
}

// What one pass over a file gave, copied out of the reader so that it can be examined after the
// reader is gone.
struct Reading {
    bool opened = false;
    Compression kind = Compression::None;
    std::string bytes;
    std::optional<DecompressionError> error;
    // The most bytes a single Read returned, to check that no block was larger than the caller's
    // buffer.
    size_t largestBlock = 0;
    bool finished = false;
    uint64_t compressedBytesRead = 0;
};

// Reads the file whole through a buffer of `capacity` bytes.
Reading ReadWhole(const std::string& path, size_t capacity = 100000) {
    // Whether the file opened is recorded and not checked here; tests that care look at `opened`.
    Reading reading;
    CompressedFileReader reader;
    reading.opened = reader.Open(path);
    reading.kind = reader.Kind();
    std::vector<char> buffer(capacity);
    // A count of 0 ends the loop at the end of the data and after an error alike. Finished and
    // Error are therefore asked afterwards: they tell a whole read from a broken one.
    while (const size_t count = reader.Read(buffer.data(), buffer.size())) {
        reading.bytes.append(buffer.data(), count);
        reading.largestBlock = std::max(reading.largestBlock, count);
    }
    reading.finished = reader.Finished();
    reading.error = reader.Error();
    reading.compressedBytesRead = reader.CompressedBytesRead();
    return reading;
}

class CompressedFileTest : public TempDirTest {
protected:
    // Mode "wb" empties an existing file, so the loops over formats can use one name again and
    // again. The file is closed before its path is returned, which flushes all bytes before a
    // reader opens it.
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        const std::string path = PathIn(name);
        FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
            std::fclose(file);
        }
        return path;
    }
};

TEST(CompressionOfBytesTest, TellsEachFormatByItsMagicBytes) {
    using namespace std::string_literals;
    // The s suffix keeps zero bytes: without it the gzip case would end after three bytes. "\xFD"
    // stands apart from "7zXZ" because the 7 would otherwise be read as part of the hex escape.
    // The near misses matter too: "BZh0" has a digit outside 1 to 9, and the xz mark lacks its
    // sixth byte, a zero.
    const struct {
        std::string bytes;
        Compression compression;
    } cases[] = {
        {"\x1F\x8B\x08\0\0\0"s, Compression::Gzip},
        {"\x28\xB5\x2F\xFD\x04\0"s, Compression::Zstd},
        {"\x5A\x2A\x4D\x18\0\0"s, Compression::Zstd}, // a skippable frame first
        {"BZh91AY"s, Compression::Bzip2},
        {"\xFD"
         "7zXZ\0"s,
         Compression::Xz},
        {"BZh0"s, Compression::None},
        {"\xFD"
         "7zXZ"s,
         Compression::None},
        {"\x1F"s, Compression::None},
        {""s, Compression::None},
        {"2027-01-02 plain text\n"s, Compression::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompressionOfBytes(c.bytes), c.compression) << testing::PrintToString(c.bytes);
}

TEST_F(CompressedFileTest, EachFormatReadsBackWholeInBlocksOfTheCallersSize) {
    const std::string& text = SampleText();
    for (const Compression format : kFormats) {
        SCOPED_TRACE(CompressionName(format));
        const std::string& compressed = SampleCompressed(format);
        // Larger than two input buffers, so the reader has to refill its input in the middle of
        // the data.
        ASSERT_GT(compressed.size(), 2 * CompressedFileReader::kInputBytes);
        // No name says what it is: the magic bytes do.
        const std::string path = WriteFile("history", compressed);
        EXPECT_EQ(CompressionOfFile(path), format);
        // One size is much smaller than the text and not a power of two, the other large, so
        // output blocks end at different places in the compressed data.
        for (const size_t capacity : {size_t(4093), size_t(500000)}) {
            SCOPED_TRACE(capacity);
            const Reading reading = ReadWhole(path, capacity);
            ASSERT_TRUE(reading.opened);
            EXPECT_EQ(reading.kind, format);
            // The streamed message is evaluated only when the check fails, that is when there is
            // an error, so an empty optional is not dereferenced.
            EXPECT_FALSE(reading.error.has_value()) << reading.error->Text();
            EXPECT_TRUE(reading.finished);
            // Compared inside EXPECT_TRUE so that a failure prints two sizes and not the whole
            // text twice.
            EXPECT_TRUE(reading.bytes == text) << reading.bytes.size() << " of " << text.size();
            EXPECT_LE(reading.largestBlock, capacity);
            EXPECT_EQ(reading.compressedBytesRead, compressed.size());
        }
    }
}

TEST_F(CompressedFileTest, SeveralMembersReadAsTheirTextsOneAfterAnother) {
    // The second part ends in the middle of a line that the third completes, so anything added or
    // lost between members would show in "third line".
    const std::string parts[] = {"first part\n", "second part\nthird", " line\n"};
    for (const Compression format : kFormats) {
        SCOPED_TRACE(CompressionName(format));
        std::string compressed;
        for (const std::string& part : parts)
            compressed += Compress(format, part);
        // A buffer of 7 bytes is smaller than each of the first two parts, 11 and 17 bytes, so
        // reads also stop inside a member.
        const Reading reading = ReadWhole(WriteFile("joined", compressed), 7);
        EXPECT_FALSE(reading.error.has_value()) << reading.error->Text();
        EXPECT_EQ(reading.bytes, "first part\nsecond part\nthird line\n");
    }
}

TEST_F(CompressedFileTest, ACutFileGivesWhatCouldBeReadThenSaysWhereItEnds) {
    const std::string& text = SampleText();
    for (const Compression format : kFormats) {
        SCOPED_TRACE(CompressionName(format));
        const std::string& compressed = SampleCompressed(format);
        // Half of a single member: past its header, so some text comes out, and before its end, so
        // the format's closing part is missing.
        const size_t cut = compressed.size() / 2;
        const Reading reading = ReadWhole(WriteFile("cut", compressed.substr(0, cut)));
        EXPECT_TRUE(reading.finished);
        ASSERT_TRUE(reading.error.has_value());
        EXPECT_TRUE(reading.error->cutShort);
        // The reader took in all there was before giving up, so the offset of the error is the
        // size of the cut file.
        EXPECT_EQ(reading.error->offset, cut);
        EXPECT_EQ(reading.error->fileSize, cut);
        EXPECT_NE(
            reading.error->Text().find("cut short: the file ends at byte " + std::to_string(cut)),
            std::string::npos)
            << reading.error->Text();
        EXPECT_GT(reading.bytes.size(), 0u);
        EXPECT_LT(reading.bytes.size(), text.size());
        // Compares only as many bytes as were read, so it accepts a shorter text but not a wrong
        // byte in it.
        EXPECT_TRUE(text.compare(0, reading.bytes.size(), reading.bytes) == 0)
            << "what was read is the start of the text";
    }
}

TEST_F(CompressedFileTest, ACorruptByteStopsTheReadAndSaysWhereItBroke) {
    for (const Compression format : kFormats) {
        SCOPED_TRACE(CompressionName(format));
        // A copy, since the compressed sample is shared between tests and must not be changed.
        std::string compressed = SampleCompressed(format);
        const size_t corrupt = compressed.size() * 2 / 5;
        // XOR with a value other than zero always changes the byte, whatever it was.
        compressed[corrupt] = char(compressed[corrupt] ^ 0x55);
        const Reading reading = ReadWhole(WriteFile("corrupt", compressed));
        EXPECT_TRUE(reading.finished);
        ASSERT_TRUE(reading.error.has_value()) << "the library's check finds it";
        // The offset is where the damage was noticed, not the damaged byte itself. A decoder may
        // read on for a while, at the latest until a checksum fails, so any place after the byte
        // up to the end of the file is accepted.
        EXPECT_GT(reading.error->offset, corrupt);
        EXPECT_LE(reading.error->offset, compressed.size());
        // The expected text stops at the opening parenthesis; what follows it is not compared.
        EXPECT_NE(reading.error->Text().find(std::string(CompressionName(format)) +
                                             " data broken at byte " +
                                             std::to_string(reading.error->offset) + " of " +
                                             std::to_string(compressed.size()) + " ("),
                  std::string::npos)
            << reading.error->Text();
    }
}

TEST_F(CompressedFileTest, BytesAfterTheLastMemberThatAreNoDataAreAnError) {
    const std::string text = "the text\n";
    for (const Compression format : kFormats) {
        SCOPED_TRACE(CompressionName(format));
        const std::string compressed = Compress(format, text);
        const std::string trailer = "not compressed at all\n";
        const Reading reading = ReadWhole(WriteFile("trailed", compressed + trailer));
        // The good member is delivered whole before the error; bad bytes behind it do not take its
        // text away.
        EXPECT_EQ(reading.bytes, text);
        ASSERT_TRUE(reading.error.has_value());
        EXPECT_FALSE(reading.error->cutShort);
        // The trailer starts at compressed.size(). How many of its bytes are taken in before it is
        // refused may differ by format, so any offset from its start to its end passes.
        EXPECT_GE(reading.error->offset, compressed.size());
        EXPECT_LE(reading.error->offset, compressed.size() + trailer.size());
    }
}

TEST_F(CompressedFileTest, FilesThatAreNotCompressedReadAsTheyAre) {
    const std::string text = SampleLog(20000);
    // Endings such as .gz and .zst do not make a file compressed. An empty file and one of two
    // bytes are too short for the magic bytes, and must read as plain data without an error.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.log.1.gz", ""},
        // Named like a compressed file by mistake.
        {"plain.log.2.gz", text},
        {"short.zst", "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading reading = ReadWhole(WriteFile(c.name, c.bytes), 4096);
        ASSERT_TRUE(reading.opened);
        EXPECT_EQ(reading.kind, Compression::None);
        EXPECT_FALSE(reading.error.has_value());
        EXPECT_TRUE(reading.finished);
        EXPECT_TRUE(reading.bytes == c.bytes);
        EXPECT_LE(reading.largestBlock, 4096u);
        // For a plain file the count of compressed bytes is that of the file's own bytes.
        EXPECT_EQ(reading.compressedBytesRead, c.bytes.size());
    }
}

TEST_F(CompressedFileTest, OpenRefusesWhatIsNoRegularFileWithTheReason) {
    const std::string fifo = PathIn("fifo.gz");
    // Nothing opens this pipe for writing. An ordinary blocking open for reading would wait for a
    // writer, so the test would hang here if Open did not avoid that.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {{Dir(), EISDIR}, {fifo, ENODEV}, {PathIn("missing.gz"), ENOENT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CompressedFileReader reader;
        EXPECT_FALSE(reader.Open(c.path));
        EXPECT_EQ(reader.OpenError(), c.error);
        char byte;
        // After a refused Open, Read returns 0, as at the end of a file, so a reading loop ends at
        // once.
        EXPECT_EQ(reader.Read(&byte, 1), 0u);
    }
}

TEST_F(CompressedFileTest, ADecompressionBombComesInBlocksWithoutFillingMemory) {
    // 512 MiB of zeros in a file of some kilobytes.
    constexpr size_t kChunk = size_t(1) << 20;
    constexpr int kChunks = 512;
    std::string bomb;
    {
        ZSTD_CCtx* context = ZSTD_createCCtx();
        const std::string zeros(kChunk, '\0');
        std::string out(ZSTD_CStreamOutSize(), '\0');
        for (int i = 0; i < kChunks; ++i) {
            ZSTD_inBuffer in{zeros.data(), zeros.size(), 0};
            // Only the last chunk ends the frame, so all 512 chunks make one frame and a reader
            // meets no boundary between them.
            const ZSTD_EndDirective mode = i + 1 == kChunks ? ZSTD_e_end : ZSTD_e_continue;
            for (bool done = false; !done;) {
                ZSTD_outBuffer sink{out.data(), out.size(), 0};
                const size_t left = ZSTD_compressStream2(context, &sink, &in, mode);
                ASSERT_FALSE(ZSTD_isError(left));
                bomb.append(out.data(), sink.pos);
                // When ending, the step is complete once zstd returns 0, with nothing left to
                // flush; before that, once the chunk has been consumed. Output may need several
                // rounds, each with an empty sink.
                done = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
            }
        }
        ZSTD_freeCCtx(context);
    }
    // The file must be smaller than one of the 512 chunks it expands to, or it would be no test of
    // extreme growth.
    ASSERT_LT(bomb.size(), kChunk);
    CompressedFileReader reader;
    ASSERT_TRUE(reader.Open(WriteFile("bomb.zst", bomb)));
    // Made before the first measurement: filling it with zeros touches its pages, so the buffer is
    // already counted in residentBefore.
    std::vector<char> buffer(kChunk);
    const size_t residentBefore = ReadProcessMemory().residentBytes;
    size_t residentMost = residentBefore;
    uint64_t total = 0;
    while (const size_t count = reader.Read(buffer.data(), buffer.size())) {
        ASSERT_LE(count, buffer.size());
        total += count;
        residentMost = std::max(residentMost, ReadProcessMemory().residentBytes);
    }
    EXPECT_FALSE(reader.Error().has_value());
    EXPECT_EQ(total, uint64_t(kChunk) * kChunks);
    // A baseline of 0 gives nothing to compare with, so the check is skipped. Otherwise 32 MiB of
    // growth is the limit for 512 MiB of output. residentMost starts at the baseline and never
    // falls, so the subtraction cannot wrap.
    if (residentBefore != 0) {
        EXPECT_LT(residentMost - residentBefore, size_t(32) << 20);
    }
}

TEST_F(CompressedFileTest, AFrameThatNeedsMoreMemoryThanTheLimitIsRefused) {
    // A window of 256 MiB, declared in the frame's header, which its size does not shrink: the
    // frame is written in two steps, so its size is not known at its start.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // The window is given as a power of two: 2^28 bytes are 256 MiB.
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 28);
    const std::string text = "a line\n";
    std::string out(ZSTD_CStreamOutSize(), '\0');
    ZSTD_outBuffer sink{out.data(), out.size(), 0};
    ZSTD_inBuffer in{text.data(), text.size(), 0};
    ASSERT_FALSE(ZSTD_isError(ZSTD_compressStream2(context, &sink, &in, ZSTD_e_continue)));
    ZSTD_inBuffer none{nullptr, 0, 0};
    // Ends the frame with no further input; 0 means that it is complete and fully written to the
    // sink.
    ASSERT_EQ(ZSTD_compressStream2(context, &sink, &none, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(context);
    out.resize(sink.pos);

    const Reading reading = ReadWhole(WriteFile("wide.zst", out));
    // The text is only 7 bytes, but the window declared in the header decides: the frame is
    // refused before any text comes out.
    EXPECT_EQ(reading.bytes, "");
    ASSERT_TRUE(reading.error.has_value());
    EXPECT_FALSE(reading.error->cutShort);
    // One word of the reason is enough, so the rest of its wording may vary.
    EXPECT_NE(reading.error->reason.find("memory"), std::string::npos) << reading.error->reason;
}

} // namespace
