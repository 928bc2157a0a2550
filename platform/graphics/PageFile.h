// The recorded-page file: a recorded page (TMetafile) kept on disk as vectors, so a page of
// one report can be placed in another as a picture and stays vector all the way into a PDF.
//
// Layout (all numbers little-endian):
//   8 bytes  "VXPG\r\n\x1A\n" (line-end conversion or a text transfer damages it visibly)
//   u16      version (1), u16 flags (0)
//   i32 × 4  MMWidth, MMHeight (hundredths of a millimetre), reference dpi x, y
//   list     f64 frame width, frame height; u32 operation count; the operations
// Each operation: f64 × 9 transform, u8 clip flag (+ f64 × 4), u8 kind, then its body:
//   0 shape   u8 kind, points, rectangle, path commands, pen, brush, hatch background
//   1 image   target rectangle, u32 length + PNG bytes
//   2 page    target rectangle, a nested list (at most kMaxPageNesting deep)
//   3 svg     target rectangle, u32 length + SVG bytes
//   4 jpeg    target rectangle, u32 length + the JPEG file a picture's pixels came from
//             (TBitmap::Jpeg); files before it hold every picture as kind 1, and they read
//             as they always did
// Text is stored as the outlines of its glyphs (filled shapes), so a file needs no fonts.
//
// Reading trusts nothing: every count is checked against the bytes that are left before
// anything is allocated, numbers must be finite, kinds and styles in range, nesting bounded,
// embedded pictures decoded with the picture limits against one budget for the whole file,
// and the file must end where its content ends. Any violation raises EInvalidGraphic.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Metafile.h"

namespace vx {

inline constexpr uint16_t kPageFileVersion = 1;
inline constexpr int kMaxPageNesting = 8;
// Largest page file read, and the decoded pixels (bytes) all its pictures may take together.
inline constexpr size_t kMaxPageFileBytes = size_t{256} << 20;

std::vector<uint8_t> EncodePage(const TMetafile& page);
TMetafile DecodePage(std::span<const uint8_t> bytes);

// Written to a temporary name and renamed (EFCreateError); read with EFOpenError when the
// file cannot be read and EInvalidGraphic when it is not a valid page file.
void SavePageFile(const TMetafile& page, const String& fileName);
TMetafile LoadPageFile(const String& fileName);

}  // namespace vx
