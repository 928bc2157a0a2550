// Pictures on a page: natural size, stretched with and without proportions, every format
// the toolkit reads (raster, SVG and recorded pages), damaged and missing files, and the
// recorded-page file itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "TypesetFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"
#include <bit>
#include <chrono>
#include <functional>
#include <future>

#include "platform/graphics/CanvasOps.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/PageFile.h"

using namespace vx;

namespace {

// Returns the file's whole contents.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The QFile closes when it goes out of scope, so the bytes are on disk once this returns. The
// ASSERT ends only this helper, not the test.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A GIF of w × h pixels in two colours. The image data keeps every code 3 bits wide by
// clearing the code table after each pair of pixels.
QByteArray Gif(int w, int h) {
  QByteArray b("GIF89a");
  auto u16 = [&](int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
  u16(w);
  u16(h);
  // The packed field's top bit turns on the global colour table; a size field of 0 means 2^(0+1) =
  // 2 entries.
  b.append(char(0x80)).append('\0').append('\0');           // global table of 2 colours
  b.append("\x00\x00\xFF\xFF\xFF\xFF", 6);                   // blue, white
  b.append(',');
  u16(0); u16(0); u16(w); u16(h);
  b.append('\0');
  // With a minimum code size of 2, clear is code 4, end is code 5, and codes start 3 bits wide.
  // One clear before every two pixels keeps the table from reaching entry 8, so codes never widen
  // to 4 bits.
  b.append(char(2));                                         // minimum code size
  std::vector<int> codes;
  for (int i = 0; i < w * h; ++i) {
    if (i % 2 == 0) codes.push_back(4);                      // clear
    // (row + column) parity picks colour 0 or 1, making a checkerboard.
    codes.push_back((i / w + i % w) % 2);
  }
  codes.push_back(5);                                        // end of information
  QByteArray data;
  uint32_t acc = 0;
  int bits = 0;
  // Codes are packed least significant bit first, 3 bits each, and whole bytes are emitted as they
  // fill.
  for (int c : codes) {
    acc |= uint32_t(c) << bits;
    bits += 3;
    while (bits >= 8) { data.append(char(acc & 0xFF)); acc >>= 8; bits -= 8; }
  }
  if (bits > 0) data.append(char(acc & 0xFF));
  // GIF image data goes in sub-blocks of at most 255 bytes, each preceded by its length.
  for (qsizetype at = 0; at < data.size(); at += 255) {
    const qsizetype n = std::min<qsizetype>(255, data.size() - at);
    b.append(char(n)).append(data.mid(at, n));
  }
  // A zero-length sub-block ends the image data, and ';' ends the file.
  b.append('\0').append(';');
  return b;
}

QByteArray Svg(int w, int h) {
  // The viewBox equals width and height, so one user unit is one pixel. The circle has radius h /
  // 2 and sits in the centre.
  return QString("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                 "viewBox=\"0 0 %1 %2\"><rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" "
                 "fill=\"#3060c0\"/><circle cx=\"%3\" cy=\"%4\" r=\"%4\" fill=\"#f0c000\"/></svg>")
      .arg(w).arg(h).arg(w / 2).arg(h / 2).toUtf8();
}

// A recorded page of w × h units at 254 dots per inch: a frame, a line of text, and a
// picture of its own.
TMetafile Page(int w, int h) {
  TMetafile page;
  {
    // The canvas lives only in the inner block, so it is gone before the page is returned.
    TMetafileCanvas c(page, 254, 254);
    // At 254 dpi one unit is 0.1 mm, which is 10 of the size's hundredths of a millimetre. A 400 ×
    // 200 page is therefore 4000 × 2000.
    page.SetMMWidth(w * 10);
    page.SetMMHeight(h * 10);
    c.Pen().SetWidth(3);
    c.Pen().SetColor(clNavy);
    // Five points, with the last equal to the first, close the frame 5 units inside the page edge.
    const TPoint frame[5] = {{5, 5}, {w - 5, 5}, {w - 5, h - 5}, {5, h - 5}, {5, 5}};
    c.Polyline(frame);
    c.Font().SetHeight(-h / 4);
    c.Brush().SetStyle(bsClear);
    c.TextOut(w / 10, h / 3, u"記録ページ");
    TBitmap bmp;
    bmp.SetSize(4, 2);
    // The 4 × 2 bitmap is stretched over the lower-right part of the page, between its centre and
    // 10 units from the edges.
    c.StretchDraw(Rect(w / 2, h / 2, w - 10, h - 10), bmp);
  }
  return page;
}

}  // namespace

class PictTest : public TypesetTest {
 protected:
  PictTest() { Begin(); }
  QString Path(const QString& name) { return dir_.filePath(name); }
  // A picture file of w × h in the format its extension names.
  QString Make(const QString& name, int w, int h) {
    const QString path = Path(name);
    // Only the text after the last dot counts, lowercased, so "k.JPG" and "k.Jpg" are written as
    // JPEG too.
    const QString ext = name.section('.', -1).toLower();
    if (ext == "gif") {
      WriteAll(path, Gif(w, h));
    } else if (ext == "svg") {
      WriteAll(path, Svg(w, h));
    } else if (ext == "vxpage") {
      SavePageFile(Page(w, h), FromQString(path));
    } else {
      QImage img(w, h, QImage::Format_RGB32);
      img.fill(QColor(40, 120, 200));
      // Extensions outside this chain are written as BMP.
      const char* format = ext == "jpg" || ext == "jpeg" ? "JPEG" : ext == "ico" ? "ICO"
                           : ext == "png" ? "PNG" : ext == "tif" || ext == "tiff" ? "TIFF"
                           : ext == "webp" ? "WEBP" : "BMP";
      EXPECT_TRUE(img.save(path, format)) << "could not write " << name.toStdString();
    }
    return path;
  }
  // Where each picture of the page went: the target of its image or played picture.
  std::vector<QRectF> Targets() {
    std::vector<QRectF> out;
    for (const TPaintOp& op : Ops(Finish())) {
      // op.xf maps each target to page coordinates. Raster images and played pictures are
      // collected together, in paint order.
      if (auto* im = std::get_if<TImageOp>(&op.body)) out.push_back(op.xf.mapRect(im->target));
      if (auto* p = std::get_if<TPictureOp>(&op.body)) out.push_back(op.xf.mapRect(p->target));
    }
    return out;
  }
  // The folder and every file made in it are removed when the fixture ends.
  QTemporaryDir dir_;
};

TEST_F(PictTest, DrawPictPutsOnePixelOnEachTenthOfAMillimetre) {
  engine_->DrawPict(100, 100, FromQString(Make("a.bmp", 300, 200)));
  auto t = Targets();
  ASSERT_EQ(t.size(), 1u);
  // At one pixel per unit, a 300 × 200 bitmap at (100, 100) ends at (400, 300).
  EXPECT_EQ(t[0], QRectF(QPointF(100, 100), QPointF(400, 300)));
}

struct StretchCase {
  const char* name;
  int w, h;
  bool fit;
  QRectF want;
};

class Stretch : public PictTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(Stretch, KeepsProportionsCentredUnlessFitted) {
  const StretchCase& c = GetParam();
  // Each picture goes into the 1000 × 1000 square at the origin.
  engine_->StretchDrawPict(0, 1000, 0, 1000, c.fit, FromQString(Make("p.png", c.w, c.h)));
  auto t = Targets();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0], c.want);
}

// 400 × 200 scales by 2.5 to 1000 × 500, centred as (1000 - 500) / 2 = 250 from the top; the
// taller case is the same turned round. Fitting ignores proportions and fills the square.
INSTANTIATE_TEST_SUITE_P(
    Proportions, Stretch,
    ::testing::Values(StretchCase{"FlatterTakesTheFullWidth", 400, 200, false, QRectF(0, 250, 1000, 500)},
                      StretchCase{"TallerTakesTheFullHeight", 200, 400, false, QRectF(250, 0, 500, 1000)},
                      StretchCase{"FittedFillsTheRectangle", 400, 200, true, QRectF(0, 0, 1000, 1000)}),
    [](const auto& info) { return std::string(info.param.name); });

struct KindCase {
  const char* name;
  const char* file;
};

class EveryKind : public PictTest, public ::testing::WithParamInterface<KindCase> {};

// A picture twice as wide as high lands in the same rectangle whatever its format.
TEST_P(EveryKind, SameProportionsSameRectangle) {
  engine_->StretchDrawPict(0, 1000, 0, 1000, false, FromQString(Make(GetParam().file, 200, 100)));
  auto t = Targets();
  ASSERT_EQ(t.size(), 1u);
  // 200 × 100 scales by 5 to 1000 × 500, leaving 250 above and below.
  EXPECT_EQ(t[0], QRectF(0, 250, 1000, 500));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryKind,
    ::testing::Values(KindCase{"Bitmap", "k.bmp"}, KindCase{"Png", "k.png"},
                      KindCase{"Jpeg", "k.jpg"}, KindCase{"JpegUpperCase", "k.JPG"},
                      KindCase{"JpegMixedCase", "k.Jpg"}, KindCase{"JpegLongExtension", "k.jpeg"},
                      KindCase{"Gif", "k.gif"}, KindCase{"Icon", "k.ico"},
                      KindCase{"Tiff", "k.tif"}, KindCase{"TiffLongExtension", "k.tiff"},
                      KindCase{"WebP", "k.webp"},
                      KindCase{"Svg", "k.svg"}, KindCase{"RecordedPage", "k.vxpage"}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged file keeps its format's signature, then turns to noise.
struct DamageCase {
  const char* name;
  const char* file;
  QByteArray bytes;
};

class Damaged : public PictTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damaged, RaisesDrawsNothingAndTheRunGoesOn) {
  const QString bad = Path(GetParam().file);
  WriteAll(bad, GetParam().bytes);
  // Both entry points must raise for the same file.
  EXPECT_THROW(engine_->DrawPict(0, 0, FromQString(bad)), EInvalidGraphic);
  EXPECT_THROW(engine_->StretchDrawPict(0, 100, 0, 100, false, FromQString(bad)), EInvalidGraphic);
  // A good picture drawn after the failures must still land in the right place, 30 × 20 at (100,
  // 100).
  engine_->DrawPict(100, 100, FromQString(Make("good.png", 30, 20)));
  auto t = Targets();
  ASSERT_EQ(t.size(), 1u) << "only the good picture is drawn";
  EXPECT_EQ(t[0], QRectF(100, 100, 30, 20));
}

namespace {
// The noise is the same on every run, so any failure can be repeated.
QByteArray Noise(const char* head, size_t headLen) {
  QByteArray b(head, qsizetype(headLen));
  for (int i = 0; i < 200; ++i) b.append(char((i * 73 + 11) & 0xFF));
  return b;
}
// A bitmap header that declares 100000 × 100000 pixels of 24 bits and carries none.
QByteArray HugeBitmap() {
  // A 54-byte file whose header declares 100000 × 100000 pixels at 3 bytes each, about 3 × 10^10
  // bytes of data it does not have.
  QByteArray b("BM");
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF)); };
  auto u16 = [&](uint16_t v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
  // File header: file size, reserved field, offset of the pixel data.
  u32(54); u32(0); u32(54);
  // Info header: its size, width, height, planes, bits per pixel, compression, image size, both
  // resolutions, and two colour counts.
  u32(40); u32(100000); u32(100000); u16(1); u16(24); u32(0); u32(0); u32(2835); u32(2835); u32(0); u32(0);
  return b;
}
}  // namespace

// An empty file with a picture extension counts as damaged, not as missing.
INSTANTIATE_TEST_SUITE_P(
    Formats, Damaged,
    ::testing::Values(DamageCase{"Bitmap", "d.bmp", Noise("BM", 2)},
                      DamageCase{"BitmapDeclaringGigapixels", "h.bmp", HugeBitmap()},
                      DamageCase{"Jpeg", "d.jpg", Noise("\xFF\xD8\xFF\xE0", 4)},
                      DamageCase{"Png", "d.png", Noise("\x89PNG\r\n\x1A\n", 8)},
                      DamageCase{"Gif", "d.gif", Noise("GIF89a", 6)},
                      DamageCase{"Icon", "d.ico", Noise("\0\0\1\0", 4)},
                      DamageCase{"Svg", "d.svg", Noise("<svg", 4)},
                      DamageCase{"SvgOfAbsurdSize", "s.svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900000\" height=\"5\"><rect width=\"5\" height=\"5\"/></svg>")},
                      DamageCase{"Tiff", "d.tif", Noise("II*\0", 4)},
                      DamageCase{"WebP", "d.webp", Noise("RIFF\x40\0\0\0WEBPVP8 ", 16)},
                      DamageCase{"RecordedPage", "d.vxpage", Noise("VXPG\r\n\x1A\n", 8)},
                      DamageCase{"Empty", "e.png", QByteArray()}),
    [](const auto& info) { return std::string(info.param.name); });

// A report with many pictures must say which one could not be read.
TEST_P(Damaged, TheErrorNamesTheFile) {
  const QString bad = Path(GetParam().file);
  WriteAll(bad, GetParam().bytes);
  std::string message = "(no error)";
  try {
    engine_->DrawPict(0, 0, FromQString(bad));
  } catch (const EInvalidGraphic& e) {
    message = e.what();
  }
  // The path must appear in the message as written, so a report with many pictures can point to
  // the bad one.
  EXPECT_NE(message.find(bad.toStdString()), std::string::npos)
      << "the error should name " << bad.toStdString() << ", it says: " << message;
}

TEST_F(PictTest, UnknownExtensionErrorNamesTheFile) {
  const QString odd = Path("picture.xyz");
  // Real PNG bytes under an unknown extension are refused anyway, so the format comes from the
  // name, not the contents.
  WriteAll(odd, ReadAll(Make("real.png", 10, 10)));
  std::string message = "(no error)";
  try {
    engine_->DrawPict(0, 0, FromQString(odd));
  } catch (const EInvalidGraphic& e) {
    message = e.what();
  }
  EXPECT_NE(message.find(odd.toStdString()), std::string::npos) << message;
}

TEST_F(PictTest, MissingFileOrUnknownExtensionRaisesAndLeavesThePage) {
  // Every format raises EFOpenError for a missing file.
  for (const char* name : {"none.png", "none.svg", "none.vxpage", "none.jpg"})
    EXPECT_THROW(engine_->DrawPict(0, 0, FromQString(Path(name))), EFOpenError) << name;
  EXPECT_THROW(engine_->StretchDrawPict(0, 10, 0, 10, true, FromQString(Path("none.bmp"))), EFOpenError);
  const QString odd = Path("picture.xyz");
  WriteAll(odd, ReadAll(Make("real.png", 10, 10)));
  EXPECT_THROW(engine_->DrawPict(0, 0, FromQString(odd)), EInvalidGraphic);
  // A null bitmap or page passed to the stretch calls adds nothing to the page.
  engine_->StretchDrawBitmap(Rect(0, 0, 10, 10), nullptr);
  engine_->StretchDrawMetaFile(Rect(0, 0, 10, 10), nullptr);
  EXPECT_TRUE(Ops(Finish()).empty());
}

// --- pictures load nothing from outside themselves ---

namespace {

// An SVG of 100 × 100 with a white ground under an image that fills it, linked by href.
QByteArray LinkingSvg(const QString& href) {
  // href is pasted into the attribute as given.
  return (QString("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                  "width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">"
                  "<rect width=\"100\" height=\"100\" fill=\"#ffffff\"/>"
                  "<image x=\"0\" y=\"0\" width=\"100\" height=\"100\" xlink:href=\"") +
          href + "\"/></svg>")
      .toUtf8();
}

QByteArray RedPng() {
  // An 8 × 8 red picture, encoded as PNG in memory.
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  return png;
}

// The thresholds leave room for colours that change slightly in scaling and rendering.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

}  // namespace

struct LinkCase {
  const char* name;
  // The picture file (made in folder, where red.png and red.css lie) to draw.
  std::function<QString(const QString& folder)> make;
  // Only the data URI case expects red, because that picture is stored inside the file.
  bool redWanted;  // the red comes from inside the picture itself
};

class Links : public PictTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(Links, OnlyWhatThePictureHoldsIsDrawn) {
  WriteAll(Path("red.png"), RedPng());
  WriteAll(Path("red.css"), "rect { fill: #ff0000 }");
  const QString file = GetParam().make(dir_.path());
  // A relative name would be found in the working folder.
  const QString before = QDir::currentPath();
  // The working folder is set to the files' folder, so that a relative "red.png" would resolve
  // there.
  QDir::setCurrent(dir_.path());
  engine_->StretchDrawPict(0, 100, 0, 100, true, FromQString(file));
  // At 254 dpi one unit is one pixel, so (50, 50) is the centre of the 100 × 100 picture.
  const QImage page = RenderPage(Finish(), 254);
  QDir::setCurrent(before);
  const QRgb c = page.pixel(50, 50);
  EXPECT_EQ(IsRed(c), GetParam().redWanted)
      << "colour at the picture's centre: " << QColor(c).name().toStdString()
      << (GetParam().redWanted ? " (the embedded picture should show)" : " (nothing outside the picture may show)");
}

// Each case draws a picture whose only red source lies outside it, except the data URI case, which
// carries the red inside the file.
INSTANTIATE_TEST_SUITE_P(
    Svg, Links,
    ::testing::Values(
        LinkCase{"ImageByAbsolutePath",
                 [](const QString& d) {
                   WriteAll(d + "/a.svg", LinkingSvg(d + "/red.png"));
                   return d + "/a.svg";
                 },
                 false},
        LinkCase{"ImageByRelativePath",
                 [](const QString& d) {
                   WriteAll(d + "/r.svg", LinkingSvg("red.png"));
                   return d + "/r.svg";
                 },
                 false},
        LinkCase{"StyleSheetFile",
                 [](const QString& d) {
                   // The style sheet would paint the picture's rectangle (black without it).
                   WriteAll(d + "/s.svg",
                            "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" +
                                (d + "/red.css").toUtf8() +
                                "\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" "
                                "height=\"100\"><rect width=\"100\" height=\"100\"/></svg>");
                   return d + "/s.svg";
                 },
                 false},
        LinkCase{"SvgInsideARecordedPageFile",
                 [](const QString& d) {
                   TMetafile page;
                   {
                     // The SVG is embedded inside a recorded page of 100 × 100 units at 96 dpi, so
                     // linked content is tested in that path too.
                     TMetafileCanvas c(page, 96, 96);
                     page.SetWidth(100);
                     page.SetHeight(100);
                     TCanvasOps::Emit(c, TSvgOp{LinkingSvg(d + "/red.png"), QRectF(0, 0, 100, 100)});
                   }
                   SavePageFile(page, FromQString(d + "/p.vxpage"));
                   return d + "/p.vxpage";
                 },
                 false},
        LinkCase{"ImageAsDataUri",
                 [](const QString& d) {
                   WriteAll(d + "/u.svg", LinkingSvg("data:image/png;base64," + RedPng().toBase64()));
                   return d + "/u.svg";
                 },
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// A link to a pipe would wait for a writer that never comes.
TEST_F(PictTest, SvgLinkingAPipeDoesNotWait) {
  const QString fifo = Path("pipe");
  // The pipe has no writer, so anything that opens it for reading would block.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QByteArray svgs[] = {
      LinkingSvg(fifo),
      "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/css\" href=\"" +
          fifo.toUtf8() + "\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>"};
  const char* const what[] = {"an image", "a style sheet"};
  for (int i = 0; i < 2; ++i) {
    const QString svg = Path(QString("pipe%1.svg").arg(i));
    WriteAll(svg, svgs[i]);
    // The load runs on its own thread, so if it blocks the test can still wait at most 10 seconds
    // and then report.
    auto load = std::async(std::launch::async, [&] {
      TPicture picture;
      picture.LoadFromFile(FromQString(svg));
    });
    const bool finished = load.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!finished) {
      // Let the reader go: opening and closing the other end gives it an end of file.
      const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    // get() waits for the thread and rethrows anything the load threw.
    load.get();
    EXPECT_TRUE(finished) << "loading an SVG that names a pipe as " << what[i] << " waited for the pipe";
  }
}

// --- the recorded-page file ---

TEST(PageFile, RoundTripKeepsEveryOperationAndLooksTheSame) {
  TMetafile page = Page(400, 200);
  const std::vector<uint8_t> bytes = EncodePage(page);
  TMetafile back = DecodePage(bytes);
  EXPECT_EQ(back.MMWidth(), page.MMWidth());
  EXPECT_EQ(back.MMHeight(), page.MMHeight());
  // The reference dpi comes from the 254 × 254 canvas that recorded the page.
  EXPECT_EQ(back.ReferenceDpiX(), 254);
  EXPECT_EQ(back.OperationCount(), page.OperationCount());
  // Written again it gives the same bytes: nothing was lost or invented on the way.
  EXPECT_EQ(EncodePage(back), bytes);
  const QImage a = RenderPage(page, 254), b = RenderPage(back, 254);
  ASSERT_EQ(a.size(), b.size());
  int differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 96) ++differ;
  EXPECT_LT(differ, a.width() * a.height() / 100) << "text as outlines must look like the text";
}

TEST(PageFile, EveryTruncationAndTrailingByteIsRefused) {
  const std::vector<uint8_t> bytes = EncodePage(Page(60, 40));
  // Every cut from 0 bytes up to one byte short of the whole file must be refused.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_THROW(DecodePage(std::span(bytes.data(), n)), EInvalidGraphic) << "cut at " << n;
  std::vector<uint8_t> longer = bytes;
  // A single extra zero byte after a valid file must be refused as well.
  longer.push_back(0);
  EXPECT_THROW(DecodePage(longer), EInvalidGraphic);
}

struct PatchCase {
  const char* name;
  // The byte offset in the encoded file where the case's bytes overwrite what was there.
  size_t at;
  std::vector<uint8_t> bytes;
};

class PageFilePatch : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PageFilePatch, HeaderOutOfRangeIsRefused) {
  std::vector<uint8_t> bytes = EncodePage(Page(60, 40));
  // The patch overwrites bytes in place, so it must fit inside the encoded file.
  std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), bytes.begin() + long(GetParam().at));
  EXPECT_THROW(DecodePage(bytes), EInvalidGraphic);
}

// The offsets follow the header layout built by hand further down: 8 signature bytes, then a
// 16-bit version at 8 and flags at 10, then 32-bit fields for width at 12, height at 16, the two
// resolutions at 20 and 24, and the operation count at 28, then the first transform's first number
// at 32.
INSTANTIATE_TEST_SUITE_P(
    Header, PageFilePatch,
    ::testing::Values(PatchCase{"Signature", 0, {'V', 'X', 'P', 'X'}},
                      PatchCase{"LineEndsConverted", 4, {'\n'}},
                      PatchCase{"NewerVersion", 8, {2, 0}},
                      PatchCase{"UnknownFlags", 10, {1, 0}},
                      PatchCase{"NegativeWidth", 12, {0xFF, 0xFF, 0xFF, 0xFF}},
                      PatchCase{"ZeroResolution", 20, {0, 0, 0, 0}},
                      PatchCase{"OperationCountBeyondTheFile", 28, {0xFF, 0xFF, 0xFF, 0x7F}},
                      PatchCase{"TransformNotANumber", 32, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageFile, PagesNestedTooDeepAreRefused) {
  TMetafile page = Page(60, 40);
  // Each pass wraps the previous page in a new one that plays it. Decoding is checked only while
  // depth + 1 < kMaxPageNesting.
  for (int depth = 0; depth < kMaxPageNesting + 1; ++depth) {
    TMetafile outer;
    {
      TMetafileCanvas c(outer, 254, 254);
      outer.SetMMWidth(600);
      outer.SetMMHeight(400);
      c.PlayMetafile(page, Rect(0, 0, 60, 40));
    }
    if (depth + 1 < kMaxPageNesting) EXPECT_NO_THROW(DecodePage(EncodePage(outer))) << depth;
    page = outer;
  }
  // The final page, wrapped kMaxPageNesting + 1 times, must be refused.
  EXPECT_THROW(DecodePage(EncodePage(page)), EInvalidGraphic);
}

// The pictures a page file's page draws, in order.
std::vector<TImageOp> ImagesOf(const TMetafile& page) {
  std::vector<TImageOp> out;
  // Only raster image operations are collected, in the order the page draws them.
  for (const TPaintOp& op : page.Content()->Ops())
    if (auto* im = std::get_if<TImageOp>(&op.body)) out.push_back(*im);
  return out;
}

QImage Shaded(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(255 * x / (w - 1), 255 * y / (h - 1), 90));
  return img;
}

// A picture loaded from a JPEG file keeps the file through a page file: the page read back
// draws the same pixels and still has the file to hand on (to a PDF, say).
TEST(PageFile, JpegPicturesKeepTheirFile) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(Shaded(40, 30).save(&buffer, "JPEG", 85));
  TBitmap bmp;
  // The bitmap is loaded from the JPEG bytes, so it has a JPEG file to keep.
  bmp.LoadFromBytes({reinterpret_cast<const uint8_t*>(jpeg.constData()), size_t(jpeg.size())});
  TMetafile page;
  {
    TMetafileCanvas c(page, 254, 254);
    page.SetMMWidth(1000);
    page.SetMMHeight(500);
    // Rect(10, 10, 410, 310) gives a target of 400 × 300 at (10, 10).
    c.StretchDraw(Rect(10, 10, 410, 310), bmp);
  }
  const std::vector<uint8_t> bytes = EncodePage(page);
  const TMetafile back = DecodePage(bytes);
  const std::vector<TImageOp> images = ImagesOf(back);
  ASSERT_EQ(images.size(), 1u) << "the page read back: expected its one picture";
  // The stored file must come back byte for byte, not as re-encoded pixels.
  EXPECT_TRUE(images[0].jpeg == jpeg) << "the picture read back: expected the JPEG file it came from ("
                                      << jpeg.size() << " bytes), got " << images[0].jpeg.size() << " bytes";
  EXPECT_TRUE(images[0].image == bmp.Image()) << "the picture read back: expected the JPEG's own pixels";
  EXPECT_EQ(images[0].target, QRectF(10, 10, 400, 300));
  EXPECT_EQ(EncodePage(back), bytes) << "written again: expected the same bytes";
}

// A file from before pictures kept their JPEG file holds every picture as PNG (operation kind
// 1), and reads as it always did.
TEST(PageFile, FilesWithEveryPictureAsPngStillLoad) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  const QImage pixels = Shaded(8, 6);
  ASSERT_TRUE(pixels.save(&buffer, "PNG"));
  // Signature, then version 1 and flags 0, each a little-endian 16-bit field.
  std::vector<uint8_t> file = {'V', 'X', 'P', 'G', '\r', '\n', 0x1A, '\n', 1, 0, 0, 0};
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i))); };
  auto f64 = [&](double v) {
    // Each double is written as its raw 64-bit pattern, low byte first.
    const uint64_t b = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) file.push_back(uint8_t(b >> (8 * i)));
  };
  for (uint32_t v : {1000u, 500u, 254u, 254u}) u32(v);  // size in 0.01 mm, reference dpi
  u32(1);                                              // one operation:
  // The nine numbers of a 3 × 3 identity matrix.
  for (double v : {1, 0, 0, 0, 1, 0, 0, 0, 1}) f64(v);   // no transform,
  file.push_back(0);                                   // no clip,
  file.push_back(1);                                   // a picture
  for (double v : {20, 30, 160, 120}) f64(v);          // in this rectangle,
  u32(uint32_t(png.size()));                           // as PNG
  file.insert(file.end(), png.begin(), png.end());
  const TMetafile page = DecodePage(file);
  EXPECT_EQ(page.MMWidth(), 1000);
  const std::vector<TImageOp> images = ImagesOf(page);
  ASSERT_EQ(images.size(), 1u) << "the old file: expected its one picture";
  // Decoding may choose another pixel format, so the image is converted before the comparison.
  EXPECT_TRUE(images[0].image.convertToFormat(QImage::Format_RGB32) == pixels)
      << "the old file's picture: expected the PNG's pixels";
  EXPECT_EQ(images[0].target, QRectF(20, 30, 160, 120));
  EXPECT_TRUE(images[0].jpeg.isEmpty()) << "a picture stored as PNG has no JPEG file";
  // Writing the page again gives the old bytes, so a picture without a JPEG file is still stored
  // as PNG.
  EXPECT_EQ(EncodePage(page), file) << "written again: expected the old file's bytes";
}

// SVG pictures and recorded pages reach the PDF as drawing operations; only the raster
// picture inside the recorded page becomes an image there.
TEST_F(PictTest, VectorPicturesStayVectorInThePdf) {
  engine_->StretchDrawPict(100, 900, 100, 500, false, FromQString(Make("v.svg", 200, 100)));
  const TMetafile vector = Finish();
  const QString pdf = Path("v.pdf");
  ExportPdf({vector}, FromQString(pdf));
  // No image object may appear in the PDF of the SVG picture.
  EXPECT_FALSE(ReadAll(pdf).contains("/Subtype /Image"));

  // The raster report uses an engine of its own, so its page is separate from the one the fixture
  // finished.
  auto raster = std::make_unique<TTestvxPrev>(nullptr);
  raster->BeginReport();
  raster->StretchDrawPict(100, 900, 100, 500, false, FromQString(Make("r.png", 200, 100)));
  raster->EndReport();
  const QString pdf2 = Path("r.pdf");
  ExportPdf({*raster->Pages()[0]}, FromQString(pdf2));
  // This shows that the text search above would have found an image object had there been one.
  EXPECT_TRUE(ReadAll(pdf2).contains("/Subtype /Image")) << "the check must see an image when there is one";
}
