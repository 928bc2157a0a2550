/*
 * Turns lists of metafile pages into PDF, PNG or SVG files, or into PDF bytes held in memory. PNG
 * and SVG pages are replayed through PlayMetafile onto a QPainter over a raster image or an SVG
 * generator, while PDF goes through WritePdf with a byte sink. Files are written with
 * WriteFileReplacing. Multi-page PNG and SVG exports get one numbered file per page from PagePath,
 * and the progress callback runs after each page.
 */
#include "platform/graphics/Export.h"
#include "platform/core/QtText.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QBuffer>
#include <cmath>
#include <span>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/PaintOp.h"
#include "platform/graphics/PdfPlayback.h"

namespace vx {

namespace {

[[noreturn]] void CannotWrite(const QString& path, const std::string& why) {
  throw EFCreateError("Cannot write file \"" + path.toStdString() + "\": " + why);
}

// "out.png" -> "out-3.png" when there are several pages.
QString PagePath(const QString& path, size_t page, size_t count) {
  // A single page keeps the path as given, with no number added.
  if (count == 1) return path;
  QFileInfo info(path);
  QString suffix = info.suffix();
  // Cuts off ".suffix" by length: "out.png" has suffix "png", keeps 7-3-1=3 chars "out", so page
  // index 2 of 3 becomes "out-3.png"; with no suffix, "out" becomes "out-3".
  QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return stem + "-" + QString::number(page + 1) + (suffix.isEmpty() ? "" : "." + suffix);
}

std::span<const uint8_t> BytesOf(const QByteArray& data) {
  // The span points into the QByteArray's own storage, so it is only valid while that array stays
  // alive and unchanged.
  return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

void Report(const TExportProgress& progress, size_t done, size_t total) {
  if (progress) progress(done, total);
}

}  // namespace

void PlayMetafile(QPainter& painter, const TMetafile& page, const QRectF& target) {
  // A page with no content draws nothing and leaves the painter untouched.
  if (!page.Content()) return;
  // Saving and restoring keeps painter state changed during playback from reaching the caller; the
  // player's block closes before the restore.
  painter.save();
  {
    TOpPlayer player(painter);
    player.PlayList(*page.Content(), target, QTransform(), std::nullopt);
  }
  painter.restore();
}

QImage RenderPage(const TMetafile& page, double dpi, TColor paper) {
  // The size is divided by 2540 per inch, then multiplied by dpi: 21000 at 96 dpi gives 793.7,
  // rounded to 794 px, and never below 1.
  const int w = std::max(1, int(std::lround(page.MMWidth() / 2540.0 * dpi)));
  const int h = std::max(1, int(std::lround(page.MMHeight() / 2540.0 * dpi)));
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  // QImage is null when its pixel buffer cannot be allocated.
  if (img.isNull()) throw EInvalidGraphic("Page image too large");
  // Converts dots per inch to dots per metre: 96 / 0.0254 is about 3780.
  img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
  // clNone leaves the page transparent; any other paper colour is split into RGB components first.
  if (paper == clNone) {
    img.fill(Qt::transparent);
  } else {
    TColor c = ColorToRGB(paper);
    img.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  }
  QPainter painter(&img);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
  PlayMetafile(painter, page, QRectF(0, 0, w, h));
  painter.end();
  return img;
}

void ExportPdf(const std::vector<TMetafile>& pages, const String& path, const String& title,
               const TExportProgress& progress) {
  ExportPdf(pages, path, title, TPdfExportOptions{}, progress);
}

void ExportPdf(const std::vector<TMetafile>& pages, const String& path, const String& title,
               const TPdfExportOptions& options, const TExportProgress& progress) {
  TPdfOutputOptions o;
  o.Title = title;
  o.PdfA = options.PdfA;
  // WriteFileReplacing calls this with its sink; an EInvalidGraphic is rethrown as a write error
  // naming the target path.
  auto produce = [&](const TFileSink& sink) {
    try {
      WritePdf(pages, sink, o, progress);
    } catch (const EInvalidGraphic& e) {
      CannotWrite(ToQString(path), e.what());
    }
  };
  WriteFileReplacing(ToUtf8(path), TFileContent(produce));
}

std::vector<uint8_t> PdfData(const std::vector<TMetafile>& pages, const String& title) {
  std::vector<uint8_t> out;
  TPdfOutputOptions o;
  o.Title = title;
  // All chunks are appended to out; errors propagate unchanged and no progress is reported.
  WritePdf(pages, [&out](std::span<const uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); }, o);
  return out;
}

std::vector<String> ExportPng(const std::vector<TMetafile>& pages, const String& path, int dpi,
                              const TExportProgress& progress) {
  std::vector<String> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString p = PagePath(ToQString(path), i, pages.size());
    // PNG pages are always rendered on white paper.
    const QImage img = RenderPage(pages[i], dpi, clWhite);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into memory first, so an encoding failure throws before the file is
    // written.
    if (!img.save(&buffer, "PNG")) CannotWrite(p, "the page could not be encoded as PNG");
    WriteFileReplacing(p.toStdString(), TFileContent(BytesOf(data)));
    written.push_back(p.toStdU16String());
    Report(progress, i + 1, pages.size());
  }
  return written;
}

std::vector<String> ExportSvg(const std::vector<TMetafile>& pages, const String& path,
                              const TExportProgress& progress) {
  std::vector<String> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString p = PagePath(ToQString(path), i, pages.size());
    const TMetafile& page = pages[i];
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
      // 0.1 mm user units: 254 per inch.
      QSvgGenerator gen;
      gen.setOutputDevice(&buffer);
      gen.setResolution(254);
      // Dividing by 10 yields 0.1 mm units: 21000 becomes 2100.0. The view box keeps this
      // fractional size, while setSize rounds it.
      const double w = page.MMWidth() / 10.0, h = page.MMHeight() / 10.0;
      gen.setSize(QSize(int(std::lround(w)), int(std::lround(h))));
      gen.setViewBox(QRectF(0, 0, w, h));
      QPainter painter(&gen);
      PlayMetafile(painter, page, QRectF(0, 0, w, h));
      painter.end();
    }
    // Painting ended inside the block above, so the buffer holds the finished SVG when it is
    // written.
    WriteFileReplacing(p.toStdString(), TFileContent(BytesOf(buffer.data())));
    written.push_back(p.toStdU16String());
    Report(progress, i + 1, pages.size());
  }
  return written;
}

}  // namespace vx
