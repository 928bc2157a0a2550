#include "platform/graphics/Picture.h"
#include "platform/core/QtText.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSvgRenderer>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Metafile.h"
#include "platform/graphics/PageFile.h"
#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/PaintOp.h"
#include "platform/graphics/SvgData.h"

using namespace vx;

namespace {

// Decodes with the readers' allocation limit and, before any pixel is allocated, a check of
// the size the picture's header declares: a hostile header cannot make the decoder allocate
// beyond maxBytes, whichever reader handles it.
QImage ReadLimited(QImageReader& reader, const std::string& what, size_t maxBytes) {
  QImageReader::setAllocationLimit(TBitmap::AllocationLimitMB);
  reader.setAutoTransform(true);
  const QSize declared = reader.size();
  if (declared.isValid() &&
      (declared.width() <= 0 || declared.height() <= 0 ||
       uint64_t(declared.width()) * uint64_t(declared.height()) * 4 > maxBytes))
    throw EInvalidGraphic("Picture too large " + what);
  QImage img = reader.read();
  if (img.isNull()) {
    if (reader.error() == QImageReader::FileNotFoundError ||
        reader.error() == QImageReader::DeviceError)
      throw EFOpenError("Cannot open file " + what);
    throw EInvalidGraphic("Invalid picture " + what + ": " + reader.errorString().toStdString());
  }
  if (size_t(img.sizeInBytes()) > maxBytes) throw EInvalidGraphic("Picture too large " + what);
  return img;
}

// Whether the pixels just read are those of the JPEG bytes as they stand: the bytes begin as
// a JPEG does, and the reader turned nothing (an orientation tag rotates or mirrors the pixels,
// and a reader of the bytes alone would not).
bool PixelsAsInJpeg(const QImageReader& reader, const QByteArray& head) {
  return head.startsWith("\xFF\xD8\xFF") &&
         reader.transformation() == QImageIOHandler::TransformationNone;
}

}  // namespace

TBitmap::TBitmap() : image_(std::make_unique<QImage>()), jpeg_(std::make_unique<QByteArray>()) {}
TBitmap::TBitmap(const TBitmap& other)
    : image_(std::make_unique<QImage>(*other.image_)),
      jpeg_(std::make_unique<QByteArray>(*other.jpeg_)) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  *image_ = *other.image_;
  *jpeg_ = *other.jpeg_;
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
    jpeg_->clear();
    return;
  }
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull()) throw EInvalidGraphic("Bitmap too large");
  img.fill(Qt::white);
  *image_ = img;
  jpeg_->clear();
}

void TBitmap::LoadFromFile(const String& fileName) {
  const QString path = ToQString(fileName);
  const std::string what = "\"" + ToUtf8(fileName) + "\"";
  QFileInfo info(path);
  if (!info.exists() || !info.isFile()) throw EFOpenError("Cannot open file " + what);
  if (info.size() > qint64(AllocationLimitMB) * 1024 * 1024)
    throw EInvalidGraphic("Picture too large " + what);
  QImageReader reader(path);
  QImage img = ReadLimited(reader, what, size_t(AllocationLimitMB) << 20);
  // A JPEG's bytes are kept beside its pixels, so that a PDF can carry the file as it is. The
  // file is read again for them: the decoder reads it in pieces, and only a JPEG needs them.
  QByteArray jpeg;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly) && PixelsAsInJpeg(reader, file.peek(3))) {
    jpeg = file.readAll();
    if (jpeg.size() != info.size()) jpeg.clear();  // changed while read: not the pixels' bytes
  }
  *image_ = std::move(img);
  *jpeg_ = std::move(jpeg);
}

void TBitmap::LoadFromBytes(std::span<const uint8_t> bytes, const char* format, size_t maxBytes) {
  QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                            qsizetype(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  QImage img = ReadLimited(reader, "in memory", maxBytes);
  img.detach();  // the pixels must not point into the caller's bytes
  *image_ = img;
  *jpeg_ = PixelsAsInJpeg(reader, data.first(std::min<qsizetype>(data.size(), 3)))
               ? QByteArray(data.constData(), data.size())
               : QByteArray();
}

// Through the atomic writer, like every whole file: a device or FIFO at the name is refused,
// and a full disk is named as the reason.
void TBitmap::SaveToFile(const String& fileName) const {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  const QString suffix = QFileInfo(ToQString(fileName)).suffix();
  if (!image_->save(&buffer, suffix.toLatin1().constData()))
    throw EFCreateError("Cannot write file \"" + ToUtf8(fileName) + "\": no picture of format \"" +
                        suffix.toStdString() + "\" can be written");
  WriteFileReplacing(ToUtf8(fileName),
                     TFileContent(std::span(reinterpret_cast<const uint8_t*>(data.constData()),
                                            static_cast<size_t>(data.size()))));
}

void TBitmap::Assign(const TBitmap& source) { *this = source; }

const QImage& TBitmap::Image() const { return *image_; }
void TBitmap::SetImage(const QImage& image) {
  *image_ = image;
  jpeg_->clear();
}
const QByteArray& TBitmap::Jpeg() const { return *jpeg_; }

// ---------------------------------------------------------------------------------------------

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const String& fileName) {
  const QString ext = QFileInfo(ToQString(fileName)).suffix().toLower();
  const std::string what = "\"" + ToUtf8(fileName) + "\"";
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
    if (!QFileInfo(f).isFile() || !f.open(QIODevice::ReadOnly))
      throw EFOpenError("Cannot open file " + what);
    if (f.size() > qint64(TBitmap::AllocationLimitMB) * 1024 * 1024)
      throw EInvalidGraphic("Picture too large " + what);
    const QByteArray data = SelfContainedSvg(f.readAll(), what);
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) throw EInvalidGraphic("Invalid SVG picture " + what);
    // An SVG becomes a one-operation page at 96 pixels per inch, its natural size.
    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty()) size = renderer.defaultSize();
    // Four hundred thousand pixels at 96 per inch is a picture of about a hundred metres: a
    // size beyond that (or not a number) comes from a broken or hostile file, not a drawing.
    constexpr double kMaxSide = 400000;
    if (!(size.width() >= 0 && size.height() >= 0 && size.width() <= kMaxSide &&
          size.height() <= kMaxSide))
      throw EInvalidGraphic("SVG picture of no usable size " + what);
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
  if (ext == "vxpage") {
    graphic_ = std::make_unique<TMetafile>(LoadPageFile(fileName));
    return;
  }
  throw EInvalidGraphic("Unknown picture file extension (." + ext.toStdString() + ") " + what);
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
