// Basic types shared by every layer: the platform's text type and the small value types
// that stored forms and report code pass around.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Text is UTF-16, as on the platform the components were written for: lengths, indices and
// the stored-form string rule all count UTF-16 code units, and the character-by-character
// layout rules of the toolkit rely on that.
using String = std::u16string;
using StringView = std::u16string_view;

using Integer = int32_t;
using Word = uint16_t;
using Byte = uint8_t;
using TCursor = int16_t;

namespace vx {
// Converts between UTF-16 and UTF-8. Unpaired surrogates and malformed UTF-8 become U+FFFD;
// the conversions never throw.
std::string ToUtf8(StringView s);
String FromUtf8(std::string_view s);
}  // namespace vx

// Upper-cases with the platform's Unicode rules (used for case-insensitive name matching).
String UpperCase(StringView s);
// Removes leading and trailing spaces and control characters (code units <= U+0020).
String Trim(StringView s);
String IntToStr(int64_t v);

// Horizontal alignment of a text in a cell or a field.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

struct TPoint {
  Integer X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TRect {
  Integer Left = 0, Top = 0, Right = 0, Bottom = 0;
  Integer Width() const { return Right - Left; }
  Integer Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(Integer l, Integer t, Integer r, Integer b) { return TRect{l, t, r, b}; }
