// The desktop's clipboard, for the preview window's copy commands.
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPageSize>
#include <QPainter>
#include <QSvgGenerator>
#include <cmath>

#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/PreviewWindow.h"

using namespace vx;

namespace Clipboard {
namespace {
// Returns null when there is no application object or it is only a QCoreApplication, so every
// function below then does nothing, reports no format or hands back an empty bitmap.
QClipboard* Board() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard()
                                                                      : nullptr;
}
}  // namespace

void Clear() {
  if (QClipboard* c = Board()) c->clear();
}

// Offers the one page in three formats at once (SVG, PDF and an image); an empty page, or no
// clipboard, leaves the clipboard as it was.
void SetPicture(const TMetafile& page) {
  QClipboard* c = Board();
  if (!c || page.Empty()) return;
  // The page at its full paper size: 1/100 mm -> points for SVG and PDF, 150 dpi for PNG.
  const QSizeF mm(page.MMWidth() / 100.0, page.MMHeight() / 100.0);
  auto* data = new QMimeData;
  {
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator gen;
    gen.setOutputDevice(&svg);
    // For a page 210 mm wide: 210 / 25.4 * 72 rounds to 595 points, used as both size and view
    // box, so one unit is one point at resolution 72.
    const QSize pt(int(std::lround(mm.width() / 25.4 * 72)), int(std::lround(mm.height() / 25.4 * 72)));
    gen.setSize(pt);
    gen.setViewBox(QRect(QPoint(0, 0), pt));
    gen.setResolution(72);
    QPainter p(&gen);
    PlayMetafile(p, page, QRectF(0, 0, pt.width(), pt.height()));
    p.end();
    data->setData(QStringLiteral("image/svg+xml"), svg.data());
  }
  {
    const std::vector<uint8_t> pdf = PdfData({page});
    data->setData(QStringLiteral("application/pdf"),
                  QByteArray(reinterpret_cast<const char*>(pdf.data()), qsizetype(pdf.size())));
  }
  data->setImageData(RenderPage(page, 150, clNone));
  // The clipboard takes ownership of the mime data made above.
  c->setMimeData(data);
}

void SetBitmap(const TBitmap& bitmap) {
  if (QClipboard* c = Board()) c->setImage(bitmap.Image());
}

// Never returns null: with no clipboard the result is an empty bitmap.
std::unique_ptr<TBitmap> GetBitmap() {
  auto b = std::make_unique<TBitmap>();
  if (QClipboard* c = Board()) b->SetImage(c->image());
  return b;
}

bool HasFormat(const std::string& mime) {
  QClipboard* c = Board();
  const QMimeData* d = c ? c->mimeData() : nullptr;
  return d && d->hasFormat(QString::fromStdString(mime));
}
}  // namespace Clipboard
