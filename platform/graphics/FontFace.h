// Internal: what a font engine hands the canvas for drawing, and the face cache shared by
// the engines.
#pragma once
#include <QRawFont>
#include <vector>

#include "platform/core/Types.h"

namespace vx {

struct TGlyphMapping {
  struct Face {
    QRawFont raw;
    bool fakeBold = false;    // the family has no bold face: overstrike
    bool fakeItalic = false;  // no italic face: shear
  };
  struct Glyph {
    int face = -1;        // index into faces; -1 draws nothing (control, second surrogate)
    quint32 index = 0;
    bool upright = false; // vertical writing: drawn standing rather than turned
  };
  std::vector<Face> faces;
  std::vector<Glyph> glyphs;  // one per UTF-16 code unit
};

// base at another pixel size, cached (cloning a face at a new size is not cheap).
QRawFont RawFontAtSize(const QRawFont& base, double pixelSize);

// The system engine's face for a family and style (QRawFont at the face's em size).
struct TFontKey;
TGlyphMapping::Face SystemFace(const TFontKey& key);

// True for the Japanese desktop faces whose em box is their whole cell (no internal
// leading); their stand-ins report those metrics, so line heights match the original faces.
bool IsDesktopJapaneseFace(StringView faceName);
// Characters that stand upright in vertical writing (ideographs, kana, full-width forms).
bool IsUprightInVertical(char32_t c);

}  // namespace vx
