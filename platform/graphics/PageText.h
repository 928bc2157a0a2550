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

class QRawFont;
class TDisplayList;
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

// What readers need of the faces of a set of pages: each face's character map, ascent and
// descent, and the advances of its glyphs (from its metrics table, so every glyph is known at
// once). All of it is asked of the faces' font engines while the pages are learnt, on the
// thread that paints them; readers that share it ask the engines nothing more, and so may read
// those pages on other threads while the pages are painted (an engine keeps caches of its
// own and takes no lock for them). A face without a metrics table (no sfnt font) gives each
// glyph its em (ascent + descent) as its advance.
class TPageTextFaces {
 public:
  TPageTextFaces();
  ~TPageTextFaces();
  TPageTextFaces(const TPageTextFaces&) = delete;
  TPageTextFaces& operator=(const TPageTextFaces&) = delete;
  // Learns the faces Page draws with, those of nested pages and of runs kept as drawn too.
  void Learn(const TMetafile& Page);
  struct TFace;
  // The face learnt for Face; null when no page learnt drew with it.
  const TFace* Find(const QRawFont& Face) const;

 private:
  void LearnList(const TDisplayList& List, int Depth);
  void LearnFace(const QRawFont& Face);
  std::vector<std::unique_ptr<TFace>> FFaces;
};

// Reads page after page. Readers on several threads may read pages at once (each its own
// reader) while nothing paints the pages' faces; a reader made with the faces of the pages it
// reads (shared with the other readers) reads them while they are painted too. One made
// without learns each page's faces as it reads the page, on its own thread.
class TPageTextReader {
 public:
  explicit TPageTextReader(std::shared_ptr<const TPageTextFaces> Faces = nullptr);
  ~TPageTextReader();
  TPageTextReader(const TPageTextReader&) = delete;
  TPageTextReader& operator=(const TPageTextReader&) = delete;
  // The runs of Page into Runs, whose first entries are reused (their buffers keep their
  // capacity, so reading page after page allocates little); returns how many entries hold
  // this page's runs. Runs in faces the reader's faces do not know are passed over.
  size_t Read(const TMetafile& Page, std::vector<TPageTextRun>& Runs);

 private:
  std::shared_ptr<const TPageTextFaces> FShared;
  std::unique_ptr<TPageTextFaces> FOwn;  // without shared faces
};

}  // namespace vx
