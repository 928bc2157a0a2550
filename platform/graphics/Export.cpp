#include "platform/graphics/Export.h"
#include "platform/core/QtText.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QBuffer>
#include <cmath>

#include "platform/core/Exceptions.h"
#include "platform/graphics/PaintOp.h"

namespace vx {

namespace {


[[noreturn]] void CannotCreate(const QString& path) {
  throw EFCreateError("Cannot create file \"" + path.toStdString() + "\"");
}

// "out.png" -> "out-3.png" when there are several pages.
QString PagePath(const QString& path, size_t page, size_t count) {
  if (count == 1) return path;
  QFileInfo info(path);
  QString suffix = info.suffix();
  QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return stem + "-" + QString::number(page + 1) + (suffix.isEmpty() ? "" : "." + suffix);
}

}  // namespace

void PlayMetafile(QPainter& painter, const TMetafile& page, const QRectF& target) {
  if (!page.Content()) return;
  painter.save();
  {
    TOpPlayer player(painter);
    player.PlayList(*page.Content(), target, QTransform(), std::nullopt);
  }
  painter.restore();
}

QImage RenderPage(const TMetafile& page, double dpi, TColor paper) {
  const int w = std::max(1, int(std::lround(page.MMWidth() / 2540.0 * dpi)));
  const int h = std::max(1, int(std::lround(page.MMHeight() / 2540.0 * dpi)));
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) throw EInvalidGraphic("Page image too large");
  img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
  img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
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

void ExportPdf(const std::vector<TMetafile>& pages, const String& path, const String& title) {
  const QString qpath = ToQString(path);
  QSaveFile file(qpath);
  if (!file.open(QIODevice::WriteOnly)) CannotCreate(qpath);
  {
    QPdfWriter writer(&file);
    writer.setResolution(1200);
    writer.setTitle(ToQString(title));
    writer.setCreator("vxreport");
    QPainter painter;
    for (size_t i = 0; i < pages.size(); ++i) {
      const TMetafile& page = pages[i];
      QPageSize size(QSizeF(page.MMWidth() / 100.0, page.MMHeight() / 100.0),
                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
      writer.setPageSize(size);
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      if (i == 0) {
        if (!painter.begin(&writer)) CannotCreate(qpath);
      } else {
        writer.newPage();
      }
      const double w = page.MMWidth() / 2540.0 * writer.resolution();
      const double h = page.MMHeight() / 2540.0 * writer.resolution();
      PlayMetafile(painter, page, QRectF(0, 0, w, h));
    }
    if (pages.empty()) {
      if (!painter.begin(&writer)) CannotCreate(qpath);
    }
    painter.end();
  }
  if (!file.commit()) CannotCreate(qpath);
}

std::vector<String> ExportPng(const std::vector<TMetafile>& pages, const String& path, int dpi) {
  std::vector<String> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString p = PagePath(ToQString(path), i, pages.size());
    QImage img = RenderPage(pages[i], dpi, clWhite);
    QSaveFile file(p);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG") || !file.commit())
      CannotCreate(p);
    written.push_back(p.toStdU16String());
  }
  return written;
}

std::vector<String> ExportSvg(const std::vector<TMetafile>& pages, const String& path) {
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
      const double w = page.MMWidth() / 10.0, h = page.MMHeight() / 10.0;
      gen.setSize(QSize(int(std::lround(w)), int(std::lround(h))));
      gen.setViewBox(QRectF(0, 0, w, h));
      QPainter painter(&gen);
      PlayMetafile(painter, page, QRectF(0, 0, w, h));
      painter.end();
    }
    QSaveFile file(p);
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.data().size() ||
        !file.commit())
      CannotCreate(p);
    written.push_back(p.toStdU16String());
  }
  return written;
}

}  // namespace vx
