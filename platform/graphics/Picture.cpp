#include "platform/graphics/Picture.h"
#include "platform/core/QtText.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QSvgRenderer>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/PaintOp.h"

namespace {
}

TBitmap::TBitmap() : image_(std::make_unique<QImage>()) {}
TBitmap::TBitmap(const TBitmap& other) : image_(std::make_unique<QImage>(*other.image_)) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  *image_ = *other.image_;
  return *this;
}
TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return image_->width(); }
int TBitmap::Height() const { return image_->height(); }
bool TBitmap::Empty() const { return image_->isNull(); }
std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(*this); }

void TBitmap::SetSize(int width, int height) {
  if (width <= 0 || height <= 0) {
    *image_ = QImage();
    return;
  }
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull()) throw EInvalidGraphic("Bitmap too large");
  img.fill(Qt::white);
  *image_ = img;
}

void TBitmap::LoadFromFile(const String& fileName) {
  const QString path = ToQString(fileName);
  if (!QFile::exists(path)) throw EFOpenError("Cannot open file \"" + ToUtf8(fileName) + "\"");
  QImageReader::setAllocationLimit(AllocationLimitMB);
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QImage img = reader.read();
  if (img.isNull()) {
    if (reader.error() == QImageReader::FileNotFoundError ||
        reader.error() == QImageReader::DeviceError)
      throw EFOpenError("Cannot open file \"" + ToUtf8(fileName) + "\"");
    throw EInvalidGraphic("Invalid picture \"" + ToUtf8(fileName) + "\": " +
                          reader.errorString().toStdString());
  }
  *image_ = img;
}

void TBitmap::SaveToFile(const String& fileName) const {
  QSaveFile file(ToQString(fileName));
  if (!file.open(QIODevice::WriteOnly) ||
      !image_->save(&file, QFileInfo(ToQString(fileName)).suffix().toLatin1().constData()) ||
      !file.commit())
    throw EFCreateError("Cannot create file \"" + ToUtf8(fileName) + "\"");
}

void TBitmap::Assign(const TBitmap& source) { *this = source; }

const QImage& TBitmap::Image() const { return *image_; }
void TBitmap::SetImage(const QImage& image) { *image_ = image; }

// ---------------------------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const String& fileName) {
  const QString ext = QFileInfo(ToQString(fileName)).suffix().toLower();
  static const QStringList raster = {"bmp", "dib", "jpg", "jpeg", "jpe", "png", "gif",
                                     "ico", "cur", "tif", "tiff", "webp"};
  if (raster.contains(ext)) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->LoadFromFile(fileName);
    graphic_ = std::move(bmp);
    return;
  }
  if (ext == "svg") {
    QFile f(ToQString(fileName));
    if (!f.open(QIODevice::ReadOnly))
      throw EFOpenError("Cannot open file \"" + ToUtf8(fileName) + "\"");
    if (f.size() > qint64(TBitmap::AllocationLimitMB) * 1024 * 1024)
      throw EInvalidGraphic("Picture too large");
    QByteArray data = f.readAll();
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) throw EInvalidGraphic("Invalid SVG picture \"" + ToUtf8(fileName) + "\"");
    // An SVG becomes a one-operation page at 96 pixels per inch, its natural size.
    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty()) size = renderer.defaultSize();
    auto mf = std::make_unique<TMetafile>();
    mf->SetWidth(int(std::lround(size.width())));
    mf->SetHeight(int(std::lround(size.height())));
    {
      TMetafileCanvas canvas(*mf, 96, 96);
      TCanvasOps::Emit(canvas, TSvgOp{data, QRectF(0, 0, mf->Width(), mf->Height())});
    }
    graphic_ = std::move(mf);
    return;
  }
  throw EInvalidGraphic("Unknown picture file extension (." + ext.toStdString() + ")");
}

void TPicture::Assign(const TPicture& source) {
  graphic_ = source.graphic_ ? source.graphic_->Clone() : nullptr;
}

void TPicture::Clear() { graphic_.reset(); }

void TPicture::SetGraphic(const TGraphic* graphic) {
  graphic_ = graphic ? graphic->Clone() : nullptr;
}

const TBitmap* TPicture::Bitmap() const { return dynamic_cast<const TBitmap*>(graphic_.get()); }
const TMetafile* TPicture::Metafile() const {
  return dynamic_cast<const TMetafile*>(graphic_.get());
}
