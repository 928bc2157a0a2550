// Decoding of text bytes from outside: byte-order marks, UTF-8 and the Japanese ANSI code
// page (Shift_JIS) that files written by older programs carry.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "platform/core/Types.h"

namespace vx {

bool IsValidUtf8(std::string_view Bytes);
// Exact UTF-8 <-> UTF-16 conversions for stored values: a byte-order mark is an ordinary
// character here (it is kept, never stripped); malformed bytes and unpaired surrogates
// become U+FFFD.
String DecodeUtf8(std::string_view Bytes);
std::string EncodeUtf8(StringView Text);
// Shift_JIS (as the Japanese code page extends it) to UTF-16; undecodable bytes become U+FFFD.
String DecodeShiftJis(std::string_view Bytes);
// UTF-16 to Shift_JIS as the Japanese code page has it, for files that older programs read.
// The JIS forms of a few signs that the code page holds in another form (the yen sign U+00A5
// as byte 5C, which is how Japanese systems show that byte; the wave dash, the minus sign, the
// em dash, the double vertical line, cent, pound and not signs, the overline) are written as
// the code page writes them, so money and text from other sources keep their look. Any other
// character the code page lacks raises EConvertError naming it (never a silent '?').
std::string EncodeShiftJis(StringView Text);
// Where the first character lies that EncodeShiftJis refuses (its index in Text, the high half
// of a surrogate pair), or npos when the whole text encodes.
size_t FindNonShiftJis(StringView Text);
// A text file's bytes: a UTF-8, UTF-16LE or UTF-16BE byte-order mark decides and is dropped;
// without one, valid UTF-8 is UTF-8 and anything else is Shift_JIS.
String DecodeTextBytes(std::string_view Bytes);

}  // namespace vx
