// Recorded pages. A TMetafile is a resolution-independent display list plus its physical
// size; once recorded it never changes, and copies share the recorded content, so storing or
// copying a page costs no copy of its drawing. TMetafileCanvas records into one.
#pragma once
#include <cstddef>
#include <memory>
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Picture.h"

struct TDisplayList;

class TMetafile : public TGraphic {
 public:
  TMetafile();
  TMetafile(const TMetafile& other);             // shares the content
  TMetafile& operator=(const TMetafile& other);  // shares the content
  ~TMetafile() override;

  // Physical size in hundredths of a millimetre.
  int MMWidth() const { return mmWidth_; }
  void SetMMWidth(int v) { mmWidth_ = v; }
  int MMHeight() const { return mmHeight_; }
  void SetMMHeight(int v) { mmHeight_ = v; }
  // Size in pixels of the reference device: MMWidth × ReferenceDpiX / 2540, rounded. The
  // setters change MMWidth/MMHeight accordingly.
  int Width() const override;
  int Height() const override;
  void SetWidth(int pixels);
  void SetHeight(int pixels);
  // Resolution of the device the metafile was (or is being) recorded against; 96 (the
  // screen) until a TMetafileCanvas names another.
  int ReferenceDpiX() const { return dpiX_; }
  int ReferenceDpiY() const { return dpiY_; }

  // True while nothing has been recorded.
  bool Empty() const override;
  std::unique_ptr<TGraphic> Clone() const override;
  void Assign(const TMetafile& source) { *this = source; }
  // Drops the content (the size stays).
  void Clear();
  // True when playing this metafile draws what playing Other draws: the same size and content
  // (the same recorded operations, nested pages the same ones). False when that cannot be told
  // cheaply (images, pictures kept in their own format, content kept in a file).
  bool PlaysAs(const TMetafile& Other) const;

  // The recorded content, shared between copies; nullptr while empty.
  const std::shared_ptr<const TDisplayList>& Content() const { return content_; }
  // Number of recorded drawing operations (nested pictures count as one).
  std::size_t OperationCount() const;
  // Estimated heap bytes the recorded content holds: the encoded operations and their
  // tables, and for operations kept as drawn their records and variable-size data (polygon
  // points, path elements, glyph indexes and positions, image pixels, picture source
  // bytes). Data shared inside the content (one image or nested page drawn several times)
  // counts once; Qt's shared private blocks (pens, fonts) are not counted. Copies of a
  // metafile share the content, so each reports the same bytes, not a part of them. 0 while
  // empty.
  std::size_t ContentBytes() const;
  // Replaces the content with one that plays the same (the page store swaps a page for the
  // form of it that keeps its encoded operations in a file: TDisplayList::Spill).
  void ReplaceContent(std::shared_ptr<const TDisplayList> content) { content_ = std::move(content); }

 private:
  friend class TMetafileCanvas;
  int mmWidth_ = 0, mmHeight_ = 0;
  int dpiX_ = 96, dpiY_ = 96;
  std::shared_ptr<const TDisplayList> content_;
};

// Records drawing into a metafile. The canvas's device units are pixels of the reference
// device, and the recording's frame is the metafile's Width × Height at the end of the
// recording; played into a rectangle, that frame fills the rectangle exactly. Coordinates
// are kept in floating point, so nothing is rounded on the way to any output.
//
// Destroying the canvas ends the recording and replaces the metafile's content with what was
// drawn (an empty recording makes the metafile empty). The metafile must outlive the canvas.
class TMetafileCanvas : public TCanvas {
 public:
  explicit TMetafileCanvas(TMetafile& target, int refDpiX = 96, int refDpiY = 96);
  ~TMetafileCanvas() override;

 protected:
  void Emit(TPaintOp&& op) override;
  void EmitGlyphs(const TGlyphRunData& run) override;
  // The page's frame and as much again on every side (nothing when the metafile has no
  // size yet). The frame is what a page shows; a page played as a picture into another one
  // is not clipped to its frame, so what lies a little beyond it is kept as well.
  std::optional<TDeviceBounds> VisibleBounds() const override;

 private:
  TMetafile& target_;
  std::shared_ptr<TDisplayList> list_;
};
