// A face's tables read straight from its font file, mapped into memory.
//
// The PDF writer embeds every face it draws with as a subset, and the subsetter reads the
// face's outline table, which is several megabytes for a Japanese face. Copied out of the
// font engine it would sit twice in the heap (the engine's copy and ours) at the end of every
// document; read through a mapping of the file, only the pages of the glyphs drawn are ever
// touched, and nothing is copied.
#pragma once
#include <span>
#include <string_view>

#include "platform/pdf/PdfFont.h"

namespace vx {

// The tables of the face of family whose own head, maxp and name tables are these, read from
// its font file (the three tell the faces of a collection apart, names included). Empty
// (a function that is false) when fontconfig lists no file of the family holding that face:
// a face loaded from memory, say; the caller then reads the tables some other way.
pdf::TFontTables MappedFontTables(std::string_view family, std::span<const uint8_t> head,
                                  std::span<const uint8_t> maxp, std::span<const uint8_t> name);

}  // namespace vx
