// Line layout of running text: how many characters of a paragraph fit a line, where the line
// may break, and the advance of every character, with justification, alignment and kerning.
// Widths are taken from the page font's face, weight and style at a reference character
// height of 4096, so the layout is exact to far below a printer dot and does not depend on
// the size the text is finally drawn at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

enum TFormatOption : uint8_t { foJustify, foEven, foRight, foCenter, foKerning };

// A set of TFormatOption: foJustify is bit value 1, foEven 2, foRight 4, foCenter 8,
// foKerning 16.
class TFormatOptions {
 public:
  constexpr TFormatOptions() = default;
  constexpr TFormatOptions(TFormatOption o) : bits_(uint8_t(1u << o)) {}
  constexpr TFormatOptions(std::initializer_list<TFormatOption> l) {
    for (TFormatOption o : l) bits_ |= uint8_t(1u << o);
  }
  constexpr bool Contains(TFormatOption o) const { return bits_ & (1u << o); }
  constexpr uint8_t Bits() const { return bits_; }
  static constexpr TFormatOptions FromBits(uint8_t b) {
    TFormatOptions o;
    o.bits_ = b & 0x1F;
    return o;
  }
  constexpr bool operator==(const TFormatOptions&) const = default;

 private:
  uint8_t bits_ = 0;
};

// The advance of each character of one output line (distance from its start to the start of
// the next one), in dots of the layout's resolution.
using TDXArray = std::vector<Integer>;

namespace vx {

// Lays out lines of one font, width and set of options. The reference widths and the kerning
// table are taken once, and each line measures only the characters it looks at, so a
// paragraph costs time in proportion to its length however many lines it makes.
class TLineLayouter {
 public:
  // Height (the font's height) and Width (the line's width) in twips; Resolution in dots
  // per inch.
  TLineLayouter(const TFont& Font, Integer Resolution, double Height, double Width,
                TFormatOptions Options);

  // One line from the start of Text. Consumed is how many characters of Text the line used
  // up (its own characters and the spaces of its break); Count and DX describe what is drawn.
  void Layout(StringView Text, Integer& Offset, Integer& Count, TDXArray& DX,
              size_t& Consumed);

 private:
  // Reference advances of Text[from, to) appended to adv_ (one per code unit).
  void Measure(StringView Text, size_t to);

  TFont font_;
  double h_ = 0;           // |Height|: scales reference units back
  double wref_ = 0;        // the line width in reference units
  double toDots_ = 0;      // reference units -> dots
  TFormatOptions options_;
  std::map<std::pair<char16_t, char16_t>, double> kerning_;
  std::vector<double> adv_;  // reference advances of the current text measured so far
};

}  // namespace vx

// One line of Text: Count characters are drawn with the advances DX, moved right by Offset
// for foRight or foCenter; Rest is the remainder of the paragraph after the line (the spaces
// of the break removed).
void LayoutTextLine(const String& Text, const TFont& Font, Integer Resolution, double Height,
                    double Width, TFormatOptions Options, Integer& Offset, Integer& Count,
                    TDXArray& DX, String& Rest);
