// Script file bytes and the editor text they decode to: the encodings the program understands and
// the line ends it gives, for the decoder's tests and the editor's.
#pragma once

#include <string>
#include <vector>

struct DecodedTextCase {
    const char* what;
    std::string bytes;
    std::string text;
};

inline std::vector<DecodedTextCase> DecodedTextCases() {
    return {
        {"empty file", "", ""},
        {"LF", "a\nb\n", "a\nb\n"},
        {"CR LF", "a\r\nb\r\n", "a\nb\n"},
        {"lone CR", "a\rb\r", "a\nb\n"},
        {"CR CR LF", "a\r\r\nb", "a\n\nb\n"},
        {"last line without an end", "a\nb", "a\nb\n"},
        {"empty lines", "\n\na\n", "\n\na\n"},
        {"UTF-8 without a mark", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n",
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\n"},
        {"UTF-8 with a mark",
         "\xef\xbb\xbf"
         "a\r\n",
         "a\n"},
        {"UTF-8 mark alone", "\xef\xbb\xbf", ""},
        {"UTF-16 LE with a mark",
         std::string("\xff\xfe"
                     "h\0\xe9\0\r\0\n\0",
                     10),
         "h\xc3\xa9\n"},
        {"UTF-16 BE with a mark", std::string("\xfe\xff\0h\0\xe9\0\n", 8), "h\xc3\xa9\n"},
        {"UTF-16 LE, three-byte character", std::string("\xff\xfe\xac\x20", 4), "\xe2\x82\xac\n"},
        {"UTF-16 LE, surrogate pair", std::string("\xff\xfe\x3d\xd8\x00\xde", 6),
         "\xf0\x9f\x98\x80\n"},
        {"UTF-16 BE, surrogate pair", std::string("\xfe\xff\xd8\x3d\xde\x00", 6),
         "\xf0\x9f\x98\x80\n"},
    };
}
