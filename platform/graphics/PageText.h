// The text of a recorded page, read back from its glyph runs: what a find over the pages
// searches. A run gives back the characters it was drawn with where it kept them (TGlyphOp::
// text). A run without them (recorded by other means, or read from a recorded-page file)
// falls back on its face: each glyph is turned back into the character the face's own
// character map gives it (read once per face), and a glyph that no character maps to (a
// vertical or ligature form the shaper substituted) reads as U+FFFD, which no search text
// matches.
#pragma once
#include <memory>
#include <vector>

#include "platform/core/Types.h"

class TMetafile;

namespace vx {

// A box on the page in tenths of a millimetre from the paper's top-left corner.
struct TPageTextBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// One glyph run as drawn: its characters (UTF-16; both units of a pair carry the same box)
// and the cell each one takes: from its origin to the next glyph's (the last one: its own
// advance), from the face's ascent above the baseline to its descent below.
struct TPageTextRun {
  String Text;
  std::vector<TPageTextBox> Boxes;  // one per unit of Text
  // The first box's left, the least top of the boxes and the last box's right.
  double Left = 0, Top = 0, Right = 0;
  // Left to right on a horizontal baseline (the common case); otherwise the run is turned
  // (rotated or vertical text) and its boxes are the bounds of the turned cells.
  bool Horizontal = true;
  double Baseline = 0;  // y of the baseline (horizontal runs)
  double Height = 0;    // ascent + descent
};

// Every glyph run of the page in recording order, nested recorded pages included (placed
// where they were drawn). Runs of glyphs without faces are skipped.
std::vector<TPageTextRun> PageTextRuns(const TMetafile& Page);

// Reads page after page, keeping what it learnt of the faces (their character maps, metrics
// and advances) from one page to the next. Readers on several threads may read pages at
// once (each its own reader), as long as no thread paints the pages' faces meanwhile.
class TPageTextReader {
 public:
  TPageTextReader();
  ~TPageTextReader();
  TPageTextReader(const TPageTextReader&) = delete;
  TPageTextReader& operator=(const TPageTextReader&) = delete;
  // The runs of Page into Runs, whose first entries are reused (their buffers keep their
  // capacity, so reading page after page allocates little); returns how many entries hold
  // this page's runs.
  size_t Read(const TMetafile& Page, std::vector<TPageTextRun>& Runs);

  struct TFaces;

 private:
  std::unique_ptr<TFaces> FFaces;
};

}  // namespace vx
