// Decoding the bytes of a text file the user edits in the program (the script), and UTF-8 into
// the UTF-16 the script engine keeps its strings in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The text of a file as UTF-8, each line ended by LF (a CR LF or a lone CR is one line end, and a
// last line without an end gets one); nullopt when the bytes are not text in an encoding the
// program understands. Understood are UTF-8, with or without a byte-order mark, and UTF-16 LE or
// BE with a byte-order mark. Other bytes are never guessed at (Latin-1 and UTF-16 without a mark
// are valid in other encodings too): a guess that is wrong shows other text, and saving that text
// would replace the file. Text holding a NUL character is not taken either: in a script it is
// what another encoding looks like, such as UTF-16 or UTF-32 without a mark.
std::optional<std::string> DecodeTextFile(std::string_view bytes);

// The UTF-16 code units of well-formed UTF-8, written to `units` (room for as many units as
// `utf8` has bytes, which is never too few); their count, with `latin1` telling whether every one
// is below 256 (the engine then keeps the string in a byte a character). std::nullopt, with
// `units` unspecified, at the first ill-formed sequence (an overlong form, a surrogate, a code
// point past U+10FFFF, a sequence cut short). ASCII goes sixteen bytes at a time.
std::optional<size_t> Utf8ToUtf16(std::string_view utf8, uint16_t* units, bool& latin1);
