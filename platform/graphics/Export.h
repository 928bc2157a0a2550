// Output of recorded pages: rendering onto a painter or an image, and export of a page
// sequence to PDF, PNG and SVG. Page size comes from each metafile's MMWidth × MMHeight.
// Every file goes through the atomic writer (platform/core/AtomicFile.h): a failure never leaves
// half a file, anything at the path that is not a regular file (a device, a FIFO) is refused
// and left alone, and an error says the system's reason ("No space left on device").
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>
#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/Metafile.h"

class QPainter;
class QImage;
class QRectF;

namespace vx {

// Plays a metafile into target (in the painter's current coordinates).
void PlayMetafile(QPainter& painter, const TMetafile& page, const QRectF& target);

// The page as an image at dpi pixels per inch (size from MMWidth × MMHeight), filled with
// paper first (clNone: transparent).
QImage RenderPage(const TMetafile& page, double dpi, TColor paper = clWhite);

// Told after each page is written: pages done, pages in all.
using TExportProgress = std::function<void(size_t done, size_t total)>;

// All pages into one PDF, each on a sheet of its own size (exact to 0.01 mm), written by the
// PDF writer of platform/pdf: fonts embedded as subsets, document information with title.
// Throws EFCreateError (an operation the writer cannot express: the reason names the page).
void ExportPdf(const std::vector<TMetafile>& pages, const String& path,
               const String& title = String(), const TExportProgress& progress = {});

struct TPdfExportOptions {
  // PDF/A-2b for archiving: XMP metadata, an sRGB output intent, every font embedded (a face
  // whose licence forbids embedding makes the export fail).
  bool PdfA = false;
};
void ExportPdf(const std::vector<TMetafile>& pages, const String& path, const String& title,
               const TPdfExportOptions& options, const TExportProgress& progress = {});

// The same PDF in memory (the clipboard's copy of a page).
std::vector<uint8_t> PdfData(const std::vector<TMetafile>& pages, const String& title = String());

// One file per page. With a single page the file is path itself; with several, the page
// number (1-based) is inserted before the extension: "out.png" -> "out-1.png", "out-2.png".
// Returns the paths written. Throws EFCreateError.
std::vector<String> ExportPng(const std::vector<TMetafile>& pages, const String& path,
                              int dpi = 150, const TExportProgress& progress = {});
std::vector<String> ExportSvg(const std::vector<TMetafile>& pages, const String& path,
                              const TExportProgress& progress = {});

}  // namespace vx
