// A font face used in a PDF: the glyphs drawn with it are collected while pages are written,
// and at the end of the document the face is embedded once as a subset (HarfBuzz's
// subsetter): a Type0 font with Identity-H encoding over a CID font (CIDFontType2 for
// TrueType outlines, CIDFontType0 for CFF), a widths array, and a ToUnicode map so that text
// copied from the file, or extracted, is what was drawn.
//
// Codes: a page shows glyphs by two-byte codes this object hands out. The same glyph drawn for
// two different texts (the yen sign U+00A5 and the full-width U+FFE5 share a glyph in many
// Japanese faces; a vertical form stands for its horizontal character) gets two codes, so
// that each maps back to its own text. Codes are small numbers in order of first use.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/PdfObjects.h"

namespace vx::pdf {

// One table of an sfnt face: its bytes as in the font file, and whatever keeps them alive (a
// buffer of the caller's, a mapped font file). The outline table of a CJK face is several
// megabytes: handing out a view of the mapped file instead of a copy keeps it out of the
// heap, and only the pages of the glyphs the subset takes are ever read.
struct TFontTable {
  std::span<const uint8_t> Bytes;
  std::shared_ptr<const void> Owner;

  // A table that owns its bytes.
  static TFontTable Own(std::vector<uint8_t> bytes) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    return {std::span<const uint8_t>(*owned), owned};
  }
};

// The table of an sfnt face by its tag ('glyf', 'CFF ', 'OS/2', ...); empty when the face has
// no such table.
using TFontTables = std::function<TFontTable(uint32_t tag)>;

class TPdfFont {
 public:
  // Reads what it needs of the face (head, hhea, hmtx, OS/2, post, name, maxp) at once.
  // Throws std::runtime_error with the face name when the face cannot be read. fallbackName
  // names the face when it has no PostScript name of its own.
  TPdfFont(TFontTables tables, std::string fallbackName);
  ~TPdfFont();
  TPdfFont(const TPdfFont&) = delete;
  TPdfFont& operator=(const TPdfFont&) = delete;

  // False when the face's embedding bits (OS/2 fsType) forbid embedding (restricted licence,
  // bit 1 alone) or subsetting (bit 8): the caller then draws that face's glyphs as outlines.
  bool Embeddable() const;

  // The code that shows glyph with text (UTF-16; empty when the glyph stands for no
  // character). Stable for the document: the same glyph and text give the same code.
  uint16_t Code(uint32_t glyph, std::u16string_view text);

  // Advance of glyph in thousandths of an em, as the face's hmtx gives it.
  double Width(uint32_t glyph) const;

  // The object number the pages refer to (/F1 12 0 R); reserved on first call.
  uint32_t ObjectNumber(TObjectWriter& out);

  // At the end of the document: subsets the face to the glyphs used and writes the Type0 font
  // (into ObjectNumber), its CID font, descriptor, font file and ToUnicode map. Throws
  // std::runtime_error naming the face when subsetting fails.
  void Write(TObjectWriter& out);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace vx::pdf
