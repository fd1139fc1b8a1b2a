// Decoding a script file's bytes: the encodings it understands, the line ends it gives, and the
// bytes it refuses rather than guesses at.
#include "core/text_decoding.h"

#include "../text_file_cases.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(DecodeTextFileTest, DecodesTheUnderstoodEncodingsIntoLinesEndedByLf) {
    for (const DecodedTextCase& c : DecodedTextCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeTextFile(c.bytes), std::optional<std::string>(c.text));
    }
}

TEST(DecodeTextFileTest, RefusesBytesThatAreNotUnderstoodText) {
    struct Case {
        const char* what;
        // The bytes are a std::string because several cases hold a NUL, and a bare literal
        // converts only up to the first one. Without its length of 8, "v\0a\0r\0\n\0" would arrive
        // as the single letter v. Literals are split where a hex escape would otherwise take in
        // the letters after it, as \xbf would with caf.
        std::string bytes;
    } cases[] = {
        {"Latin-1", "var s = 'caf\xe9';\n"},
        {"UTF-16 LE without a mark", std::string("v\0a\0r\0\n\0", 8)},
        {"UTF-16 BE without a mark", std::string("\0v\0a\0r\0\n", 8)},
        {"UTF-32 LE with a mark", std::string("\xff\xfe\0\0v\0\0\0", 8)},
        {"NUL byte in UTF-8", std::string("a\0b\n", 4)},
        {"UTF-8 mark, then Latin-1", "\xef\xbb\xbf"
                                     "caf\xe9"},
        {"UTF-8 cut in a character", "a\xe2\x82"},
        {"overlong UTF-8", "\xc0\xaf"},
        {"UTF-8 encoded surrogate", "\xed\xa0\x80"},
        {"UTF-16 odd byte count", std::string("\xff\xfe"
                                              "a\0b",
                                              5)},
        {"UTF-16 lone high surrogate", std::string("\xff\xfe\x3d\xd8"
                                                   "a\0",
                                                   6)},
        {"UTF-16 high surrogate at the end", std::string("\xff\xfe\x3d\xd8", 4)},
        {"UTF-16 lone low surrogate", std::string("\xfe\xff\xde\x00", 4)},
    };
    // The UTF-32 case starts with FF FE, the very bytes of a UTF-16 LE mark, so the mark alone
    // cannot settle the encoding.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refusal is nullopt, which is distinct from an optional holding an empty text.
        EXPECT_EQ(DecodeTextFile(c.bytes), std::nullopt);
    }
}

} // namespace
