// Internal: plays recorded drawing operations into the PDF writer (platform/pdf), the one way
// this code base makes a PDF. Page space: points from the sheet's top left corner, y down.
//
// What it cannot express (a gradient or texture brush) raises EInvalidGraphic naming the page.
#pragma once
#include <QTransform>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/PaintOp.h"

namespace vx {

struct TPdfOutputOptions {
  std::u16string Title;
  bool PdfA = false;
  // Pixels per inch of the device a cosmetic pen's width counts in (the recording's printer,
  // or 1200 for an exported page: what the pages were always written with).
  double CosmeticDpi = 1200;
};

class TPdfOutput {
 public:
  TPdfOutput(TFileSink sink, const TPdfOutputOptions& options);
  ~TPdfOutput();
  TPdfOutput(const TPdfOutput&) = delete;
  TPdfOutput& operator=(const TPdfOutput&) = delete;

  // A new sheet of width × height millimetres; base maps the device units of what is played
  // next into page space, and clip (page space) bounds it.
  void BeginPage(double widthMm, double heightMm, const QTransform& base = QTransform(),
                 const std::optional<QRectF>& clip = std::nullopt);
  // Plays op, its device units mapped by outer into the page's device units.
  void Play(const TPaintOp& op, const QTransform& outer = QTransform(),
            const std::optional<QRectF>& outerClip = std::nullopt);
  // Plays a recorded page into target (device units of the page).
  void PlayList(const TDisplayList& list, const QRectF& target, const QTransform& outer,
                const std::optional<QRectF>& outerClip);
  void EndPage();
  // Embeds the fonts and ends the file. Throws what the sink throws.
  void Finish();
  int PageNumber() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Every page into one PDF (the sheet of each from its MMWidth × MMHeight), into sink.
void WritePdf(const std::vector<TMetafile>& pages, const TFileSink& sink,
              const TPdfOutputOptions& options, const TExportProgress& progress = {});

}  // namespace vx
