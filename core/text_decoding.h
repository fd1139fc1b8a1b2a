// Decoding the bytes of a text file the user edits in the program (the script).
#pragma once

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
