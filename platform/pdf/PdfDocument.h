// The PDF document writer: objects go to a sink as they are made, page by page, so that a long
// document needs no more memory than one page and the cross-reference table. Page contents
// are compressed and written by a worker thread while the caller builds the next page.
//
// A page is built with a TContent (the operators of a content stream) and the resources it
// uses: fonts (by object number), images and hatch patterns (stored once per document) and
// transparency states. Knows nothing of Qt or of recorded pages.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/PdfObjects.h"

namespace vx::pdf {

// Takes the next piece of the file; throws when it cannot be written.
using TSink = std::function<void(std::span<const uint8_t>)>;

struct TDocumentOptions {
  std::u16string Title;       // the job's title (document information and XMP)
  std::string Creator = "vxreport";
  std::time_t Created = 0;    // 0: now
  // PDF/A-2b: XMP metadata, an sRGB output intent, a file identifier. Every font must be
  // embedded; the caller refuses faces that cannot be.
  bool PdfA = false;
  // libdeflate's level for streams; chosen by measurement (see PdfDocument.cpp).
  int CompressionLevel = 0;   // 0: the default
};

// The operators of one content stream. Numbers are written with at most three decimals.
class TContent {
 public:
  std::string& Data() { return s_; }
  bool Empty() const { return s_.empty(); }

  TContent& Num(double v);
  TContent& Op(std::string_view op) {  // " op\n" after operands, or an operator alone
    s_ += op;
    s_ += '\n';
    return *this;
  }
  TContent& Raw(std::string_view text) {
    s_ += text;
    return *this;
  }
  void Save() { Op("q"); }
  void Restore() { Op("Q"); }
  void Transform(double a, double b, double c, double d, double e, double f);
  void MoveTo(double x, double y) { Num(x).Num(y).Op("m"); }
  void LineTo(double x, double y) { Num(x).Num(y).Op("l"); }
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void Rect(double x, double y, double w, double h) { Num(x).Num(y).Num(w).Num(h).Op("re"); }
  void Close() { Op("h"); }
  void LineWidth(double w) { Num(w).Op("w"); }
  void LineCap(int cap) { Num(cap).Op("J"); }
  void LineJoin(int join) { Num(join).Op("j"); }
  void MiterLimit(double m) { Num(m).Op("M"); }
  // Dash lengths in user units; empty: solid.
  void Dash(std::span<const double> pattern, double phase);
  // Colours with components 0..255.
  void StrokeRGB(int r, int g, int b);
  void FillRGB(int r, int g, int b);
  void FillPattern(std::string_view name);  // /Pattern cs /name scn
  void GraphicsState(std::string_view name) { Raw(name).Op(" gs"); }
  void ClipNoPaint(bool evenOdd) { Op(evenOdd ? "W* n" : "W n"); }
  void BeginText() { Op("BT"); }
  void EndText() { Op("ET"); }
  void Font(std::string_view name, double size) { Raw(name).Raw(" ").Num(size).Op("Tf"); }
  void TextMatrix(double a, double b, double c, double d, double e, double f);
  // One TJ array: codes shown as two-byte hex strings, adjustments (thousandths of a text space
  // unit, positive moves left) between them where not zero.
  void ShowCodes(std::span<const uint16_t> codes, std::span<const double> adjustAfter);
  void Draw(std::string_view xobject) { Raw(xobject).Op(" Do"); }

 private:
  std::string s_;
  // The first four numbers of the last TextMatrix, and how they were written.
  double tmKey_[4] = {};
  std::string tmText_;
};

// An image's samples, 8 bits per component, rows top to bottom.
struct TImageData {
  int Width = 0, Height = 0;
  int Components = 3;             // 1 (grey), 3 (RGB) or, for Jpeg only, 4 (CMYK)
  std::vector<uint8_t> Samples;   // Width × Height × Components
  std::vector<uint8_t> Alpha;     // Width × Height, or empty when opaque
  // JPEG bytes to pass through undecoded instead of Samples (DCTDecode); Alpha still applies.
  std::vector<uint8_t> Jpeg;
  // The JPEG's CMYK samples are stored inverted (0 is full ink), as Adobe's programs write them.
  bool InvertedCmyk = false;
};

class TDocument final : public TObjectWriter {
 public:
  TDocument(TSink sink, TDocumentOptions options);
  // Without Finish: stops the worker; what was written is an incomplete file.
  ~TDocument() override;
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  uint32_t Reserve() override;
  void WriteObject(uint32_t num, std::string_view body) override;
  void WriteStream(uint32_t num, std::string_view dict, std::vector<uint8_t> data,
                   bool compress) override;

  // Starts a page of the given size in points. Its content is Content(); the page's user space
  // is PDF's own (origin bottom left, y up).
  void BeginPage(double widthPt, double heightPt);
  TContent& Content() { return content_; }
  double PageHeight() const { return pageHeight_; }
  // Resource names for the current page ("/F1", "/Im3", "/P2", "/G1").
  std::string FontName(uint32_t fontObject);
  // An image stored once per document (same samples, same object); its name on this page.
  std::string ImageName(const TImageData& image);
  // An image stored before under name, used again on this page (false: no such image).
  bool UseImage(const std::string& name);
  // A hatch as a coloured tiling pattern: mask is 8 rows of 8 bits (bit 7 the leftmost pixel,
  // set bits painted) in colour r g b, repeated every pitch points, aligned with the page's
  // top left corner.
  std::string PatternName(const uint8_t (&mask)[8], int r, int g, int b, double pitch);
  // Constant opacity for strokes and fills (0..1).
  std::string OpacityName(double stroke, double fill);
  // Ends the page: its content goes to the worker for compression.
  void EndPage();
  int PageCount() const { return int(pages_.size()); }

  // Writes the page tree, catalog, information, metadata and cross-reference table. The
  // caller writes its fonts (TPdfFont::Write) before. Rethrows the sink's error.
  void Finish();

 private:
  struct TJob;
  struct TWorker;
  void Enqueue(TJob&& job);
  void WriteHeader();
  uint32_t IccProfile();

  TDocumentOptions options_;
  std::unique_ptr<TWorker> worker_;
  uint32_t next_ = 1;
  uint32_t pagesObject_ = 0;
  std::vector<uint32_t> pages_;
  TContent content_;
  bool inPage_ = false;
  double pageWidth_ = 0, pageHeight_ = 0;
  // Resources of the current page: name -> object.
  std::map<std::string, uint32_t> fonts_, xobjects_, patterns_, states_;
  // Document-wide stores.
  std::map<uint32_t, std::string> fontNames_;
  std::map<uint64_t, std::pair<std::string, uint32_t>> images_;
  std::map<std::string, uint32_t> imageObjects_;
  std::map<std::string, std::pair<std::string, uint32_t>> patternStore_, stateStore_;
};

// The sRGB colour profile (ICC version 2, D50 primaries and the sRGB tone curve), made here.
std::vector<uint8_t> SrgbIccProfile();
// Deflates data at level with libdeflate (zlib format, as /FlateDecode wants).
std::vector<uint8_t> Deflate(std::span<const uint8_t> data, int level);

}  // namespace vx::pdf
