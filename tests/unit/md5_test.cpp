/*
 * Pins Md5Hex to known digests, then uses it as the reference for an Md5 object fed in pieces, so
 * a failure in the table should be looked at before one in the splitting tests. The remaining
 * tests fix the order of calls: any number of Update calls, then Finalize, and only then a digest
 * to read.
 */
#include "core/md5.h"

#include <gtest/gtest.h>

namespace {

struct DigestCase {
    // A std::string carries its own length, so an input may hold a zero byte, as the last case
    // does.
    std::string input;
    const char* hexDigest;
};

std::string Repeat(char c, size_t count) {
    return std::string(count, c);
}

// The RFC 1321 test suite, then inputs either side of the 56-byte and 64-byte padding boundaries
// (expected values from md5sum).
const DigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0",
     "57edf4a22be3c955ac49da2e2107b67a"},
    {Repeat('a', 55), "ef1772b6dff9a122358552954ad0df65"},
    {Repeat('a', 56), "3b0c8ac703f828b04c6c197006d17218"},
    {Repeat('a', 63), "b06521f39153d618550606be297466d5"},
    {Repeat('a', 64), "014842d480b571495a4a0363793f7367"},
    {Repeat('a', 65), "c743a45e0d2e6a95cb859adae0248435"},
    // Bytes above 127 must be hashed as unsigned values.
    {"\xc3\xa9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    {std::string("\xff\x80\x00\xfe", 4), "0c6766c806818fa3de079edb7c1394a9"},
};

TEST(Md5Test, KnownDigests) {
    for (const DigestCase& digestCase : kDigestCases) {
        SCOPED_TRACE("input of " + std::to_string(digestCase.input.size()) +
                     " bytes: " + digestCase.input);
        EXPECT_EQ(Md5Hex(digestCase.input), digestCase.hexDigest);
    }
}

TEST(Md5Test, UpdateInTwoPiecesEqualsOneUpdate) {
    std::string input;
    // 130 bytes are two 64-byte blocks and 2 bytes more, so the splits below fall before, on and
    // after both block boundaries.
    for (int i = 0; i < 130; ++i) {
        // Steps of 7 share no factor with 90, so the characters from '!' to 'z' repeat only after
        // 90 bytes; i = 13 gives 91 % 90 = 1, a double quote.
        input += static_cast<char>('!' + (i * 7) % 90);
    }
    const std::string whole = Md5Hex(input);
    // Both ends count: split 0 makes the first Update empty, split 130 the second.
    for (size_t split = 0; split <= input.size(); ++split) {
        SCOPED_TRACE("split at " + std::to_string(split));
        Md5 md5;
        md5.Update(input.data(), split);
        md5.Update(std::string_view(input).substr(split));
        md5.Finalize();
        EXPECT_EQ(md5.HexDigest(), whole);
    }
}

TEST(Md5Test, ByteByByteUpdateEqualsOneUpdate) {
    const std::string input = Repeat('x', 200);
    Md5 md5;
    for (char c : input) {
        md5.Update(&c, 1);
    }
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), Md5Hex(input));
}

TEST(Md5Test, HexDigestIsEmptyUntilFinalized) {
    Md5 md5;
    EXPECT_EQ(md5.HexDigest(), "");
    md5.Update("abc");
    EXPECT_EQ(md5.HexDigest(), "");
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5Test, FinalizedDigestDoesNotChange) {
    Md5 md5;
    md5.Update("abc");
    md5.Finalize();
    md5.Finalize();
    // Input after Finalize must be ignored, or the digest of "abc" would change.
    md5.Update("more");
    md5.Finalize();
    EXPECT_EQ(md5.HexDigest(), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
