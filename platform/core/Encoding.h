// Decoding of text bytes from outside: byte-order marks, UTF-8 and the Japanese ANSI code
// page (Shift_JIS) that files written by older programs carry.
#pragma once
#include <span>
#include <string_view>

#include "platform/core/Types.h"

bool IsValidUtf8(std::string_view Bytes);
// Shift_JIS (as the Japanese code page extends it) to UTF-16; undecodable bytes become U+FFFD.
String DecodeShiftJis(std::string_view Bytes);
// A text file's bytes: a UTF-8, UTF-16LE or UTF-16BE byte-order mark decides and is dropped;
// without one, valid UTF-8 is UTF-8 and anything else is Shift_JIS.
String DecodeTextBytes(std::string_view Bytes);
