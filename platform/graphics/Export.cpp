#include "platform/graphics/Export.h"
#include "platform/core/QtText.h"

#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QBuffer>
#include <cmath>
#include <exception>
#include <span>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/PaintOp.h"

namespace vx {

namespace {

[[noreturn]] void CannotWrite(const QString& path, const std::string& why) {
  throw EFCreateError("Cannot write file \"" + path.toStdString() + "\": " + why);
}

// "out.png" -> "out-3.png" when there are several pages.
QString PagePath(const QString& path, size_t page, size_t count) {
  if (count == 1) return path;
  QFileInfo info(path);
  QString suffix = info.suffix();
  QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
  return stem + "-" + QString::number(page + 1) + (suffix.isEmpty() ? "" : "." + suffix);
}

std::span<const uint8_t> BytesOf(const QByteArray& data) {
  return {reinterpret_cast<const uint8_t*>(data.constData()), static_cast<size_t>(data.size())};
}

// Hands what a Qt writer produces on to the atomic writer in pieces of kPiece bytes, so a
// large PDF goes to disk while it is made instead of being held in memory. A write error (a
// full disk) cannot travel through Qt's code: it is kept, later writes are refused, and
// Finish raises it once the writer is done.
class TSinkDevice : public QIODevice {
 public:
  explicit TSinkDevice(const TFileSink& sink) : sink_(sink) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }
  bool isSequential() const override { return true; }
  void Finish() {
    Pass();
    if (error_) std::rethrow_exception(error_);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (error_) return -1;
    buffer_.append(data, size);
    if (buffer_.size() >= kPiece) Pass();
    return error_ ? -1 : size;
  }

 private:
  static constexpr qsizetype kPiece = qsizetype{1} << 16;
  void Pass() {
    if (error_ || buffer_.isEmpty()) return;
    try {
      sink_(BytesOf(buffer_));
    } catch (...) {
      error_ = std::current_exception();
    }
    buffer_.clear();
  }
  const TFileSink& sink_;
  QByteArray buffer_;
  std::exception_ptr error_;
};

void Report(const TExportProgress& progress, size_t done, size_t total) {
  if (progress) progress(done, total);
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

void ExportPdf(const std::vector<TMetafile>& pages, const String& path, const String& title,
               const TExportProgress& progress) {
  const QString qpath = ToQString(path);
  auto produce = [&](const TFileSink& sink) {
    TSinkDevice device(sink);
    {
      QPdfWriter writer(&device);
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
          if (!painter.begin(&writer)) CannotWrite(qpath, "the PDF could not be started");
        } else {
          writer.newPage();
        }
        const double w = page.MMWidth() / 2540.0 * writer.resolution();
        const double h = page.MMHeight() / 2540.0 * writer.resolution();
        PlayMetafile(painter, page, QRectF(0, 0, w, h));
        Report(progress, i + 1, pages.size());
      }
      if (pages.empty()) {
        if (!painter.begin(&writer)) CannotWrite(qpath, "the PDF could not be started");
      }
      painter.end();
    }
    device.Finish();
  };
  WriteFileReplacing(ToUtf8(path), TFileContent(produce));
}

std::vector<String> ExportPng(const std::vector<TMetafile>& pages, const String& path, int dpi,
                              const TExportProgress& progress) {
  std::vector<String> written;
  for (size_t i = 0; i < pages.size(); ++i) {
    const QString p = PagePath(ToQString(path), i, pages.size());
    const QImage img = RenderPage(pages[i], dpi, clWhite);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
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
      const double w = page.MMWidth() / 10.0, h = page.MMHeight() / 10.0;
      gen.setSize(QSize(int(std::lround(w)), int(std::lround(h))));
      gen.setViewBox(QRectF(0, 0, w, h));
      QPainter painter(&gen);
      PlayMetafile(painter, page, QRectF(0, 0, w, h));
      painter.end();
    }
    WriteFileReplacing(p.toStdString(), TFileContent(BytesOf(buffer.data())));
    written.push_back(p.toStdU16String());
    Report(progress, i + 1, pages.size());
  }
  return written;
}

}  // namespace vx
