// Fonts embedded by TPdfFont, checked in real files read by poppler and qpdf: the face is
// embedded as a subset, text extraction gives back what was drawn (the same glyph under two
// texts, vertical forms), and the glyphs poppler draws are the ones asked for.
#include <gtest/gtest.h>
#include <hb.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include "platform/pdf/PdfFont.h"
#include "support/TestNames.h"

namespace {

using vx::pdf::TPdfFont;

// Objects into a buffer, then cross-reference table and trailer: the least a reader accepts.
// Streams are stored as they are, so that the file shows what the font wrote.
class TMiniPdf : public vx::pdf::TObjectWriter {
 public:
  uint32_t Reserve() override {
    offsets_.push_back(0);
    return uint32_t(offsets_.size());
  }
  void WriteObject(uint32_t num, std::string_view body) override {
    Begin(num);
    buf_ += body;
    buf_ += "\nendobj\n";
  }
  void WriteStream(uint32_t num, std::string_view dict, std::vector<uint8_t> data,
                   bool) override {
    Begin(num);
    buf_ += "<< " + std::string(dict) + " /Length " + std::to_string(data.size()) +
            " >>\nstream\n";
    buf_.append(data.begin(), data.end());
    buf_ += "\nendstream\nendobj\n";
  }
  // One page of width x height points showing content with the font as /F1.
  std::string Finish(double width, double height, const std::string& content, uint32_t font) {
    const uint32_t catalog = Reserve(), pages = Reserve(), page = Reserve(), text = Reserve();
    WriteObject(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
    WriteObject(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
    WriteObject(page, "<< /Type /Page /Parent " + std::to_string(pages) +
                          " 0 R /MediaBox [0 0 " + vx::pdf::Number(width) + ' ' +
                          vx::pdf::Number(height) + "] /Resources << /Font << /F1 " +
                          std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(text) +
                          " 0 R >>");
    WriteStream(text, "", std::vector<uint8_t>(content.begin(), content.end()), false);
    const size_t xref = buf_.size();
    buf_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets_) {
      char line[24];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
      buf_ += line;
    }
    buf_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
            std::to_string(catalog) + " 0 R >>\nstartxref\n" + std::to_string(xref) +
            "\n%%EOF\n";
    return buf_;
  }

 private:
  void Begin(uint32_t num) {
    if (num == 0 || num > offsets_.size() || offsets_[num - 1] != 0)
      throw std::logic_error("object " + std::to_string(num) + " not reserved or written twice");
    offsets_[num - 1] = buf_.size();
    buf_ += std::to_string(num) + " 0 obj\n";
  }
  std::string buf_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<size_t> offsets_;
};

struct TRun {
  int exitCode = -1;
  QString out, err;
};

TRun RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  TRun r;
  if (!p.waitForFinished(60000)) {
    r.err = program + " did not finish";
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// A face read with HarfBuzz: its tables for TPdfFont, its glyphs for the text drawn.
struct TFace {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  TFace(const char* path, unsigned index) {
    blob = hb_blob_create_from_file(path);
    face = hb_face_create(blob, index);
    font = hb_font_create(face);
  }
  ~TFace() {
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  bool Loaded() const { return hb_face_get_glyph_count(face) > 0; }
  std::vector<uint8_t> Table(uint32_t tag) const {
    hb_blob_t* t = hb_face_reference_table(face, tag);
    unsigned size = 0;
    const char* data = hb_blob_get_data(t, &size);
    std::vector<uint8_t> bytes(data, data + size);
    hb_blob_destroy(t);
    return bytes;
  }
  vx::pdf::TFontTables Tables() const {
    return [this](uint32_t tag) { return vx::pdf::TFontTable::Own(Table(tag)); };
  }
};

struct TGlyph {
  uint32_t id;
  std::u16string text;
};

// Shapes text (horizontal, or vertical to get the vertical forms) and gives each glyph the
// text of its cluster.
std::vector<TGlyph> Shape(const TFace& face, const std::u16string& text, bool vertical) {
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf16(buf, reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), 0,
                      int(text.size()));
  hb_buffer_set_direction(buf, vertical ? HB_DIRECTION_TTB : HB_DIRECTION_LTR);
  hb_buffer_set_script(buf, HB_SCRIPT_HAN);
  hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
  hb_shape(face.font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  std::vector<TGlyph> glyphs;
  for (unsigned i = 0; i < n; ++i) {
    const uint32_t begin = info[i].cluster;
    const uint32_t end = i + 1 < n ? info[i + 1].cluster : uint32_t(text.size());
    const bool sameCluster = i > 0 && info[i - 1].cluster == begin;
    glyphs.push_back({info[i].codepoint, sameCluster ? u"" : text.substr(begin, end - begin)});
  }
  hb_buffer_destroy(buf);
  return glyphs;
}

std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }

struct TFontCase {
  const char* What;
  const char* Path;
  const char* PdfType;  // pdffonts' type column
  bool Japanese;        // a Japanese face: Japanese text and vertical forms drawn too
};

const TFontCase kFontCases[] = {
    {"IPA Gothic TrueType", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", "CID TrueType",
     true},
    {"IPA Mincho TrueType", "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf", "CID TrueType",
     true},
    {"Noto Sans CJK JP CID keyed CFF collection",
     "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "CID Type 0C", true},
    {"Noto Serif CJK JP CID keyed CFF collection",
     "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", "CID Type 0C", true},
    // What fontconfig gives for Helvetica: CFF outlines with glyph names, not CIDs.
    {"Nimbus Sans name keyed CFF", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
     "CID Type 0C", false},
};

void PrintTo(const TFontCase& c, std::ostream* os) { *os << c.What; }

class PdfFontFileTest : public ::testing::TestWithParam<TFontCase> {};

TEST_P(PdfFontFileTest, EmbeddedSubsetShowsAndExtractsTheTextDrawn) {
  const TFontCase& fc = GetParam();
  if (!QFile::exists(fc.Path)) GTEST_SKIP() << fc.Path << " is not installed";
  const TFace face(fc.Path, 0);
  ASSERT_TRUE(face.Loaded()) << fc.Path;
  TPdfFont font(face.Tables(), "Fallback");
  ASSERT_TRUE(font.Embeddable()) << fc.What;

  // Lines of glyphs: what is drawn, and what text extraction must give back.
  struct TLine {
    std::vector<TGlyph> glyphs;
    std::u16string expected;
  };
  std::vector<TLine> lines;
  auto shaped = [&](const std::u16string& text) {
    lines.push_back({Shape(face, text, false), text});
  };
  shaped(u"Report 2026, total 1,234.50");
  // The yen sign and the full-width yen drawn with one glyph: each keeps its own text.
  hb_codepoint_t yen = 0;
  if (!hb_font_get_nominal_glyph(face.font, 0xFFE5, &yen)) {
    ASSERT_TRUE(hb_font_get_nominal_glyph(face.font, 0xA5, &yen)) << fc.What << ": no yen sign";
  }
  lines.push_back({{{yen, u"¥"}, {yen, u"￥"}, {yen, u"¥"}}, u"¥￥¥"});
  if (fc.Japanese) {
    shaped(u"日本語の帳票、テキスト。");
    shaped(u"半角ｶﾅ 全角ＡＢＣ１２３");
    // A character outside the BMP (a surrogate pair in the map); a face without it stands
    // in the glyph of the character it varies.
    hb_codepoint_t tsuchiYoshi = 0;
    if (!hb_font_get_nominal_glyph(face.font, 0x20BB7, &tsuchiYoshi))
      tsuchiYoshi = Shape(face, u"吉", false).at(0).id;
    lines.push_back({{{tsuchiYoshi, u"𠮷"}, Shape(face, u"野", false).at(0)}, u"𠮷野"});
    // Vertical forms stand for their horizontal characters.
    const std::u16string verticalText = u"（ー。）";
    std::vector<TGlyph> vertical = Shape(face, verticalText, true);
    const std::vector<TGlyph> horizontal = Shape(face, verticalText, false);
    ASSERT_EQ(vertical.size(), horizontal.size());
    for (size_t i = 0; i < vertical.size(); ++i)
      ASSERT_NE(vertical[i].id, horizontal[i].id)
          << fc.What << ": no vertical form for " << Utf8(horizontal[i].text);
    lines.push_back({vertical, verticalText});
  }
  for (const TLine& line : lines)
    for (const TGlyph& g : line.glyphs)
      ASSERT_NE(g.id, 0u) << fc.What << ": no glyph for " << Utf8(g.text);

  // The page: each line one Tj at 24 pt, so glyph positions come from the widths array.
  const double pageW = 420, pageH = 40.0 + 36.0 * lines.size(), size = 24, left = 20;
  std::string content;
  for (size_t l = 0; l < lines.size(); ++l) {
    content += "BT /F1 24 Tf " + std::to_string(int(left)) + ' ' +
               std::to_string(int(pageH - 40 - 36 * l)) + " Td <";
    for (const TGlyph& g : lines[l].glyphs) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", font.Code(g.id, g.text));
      content += hex;
    }
    content += "> Tj ET\n";
  }
  TMiniPdf pdf;
  const uint32_t fontObject = font.ObjectNumber(pdf);
  font.Write(pdf);
  const std::string file = pdf.Finish(pageW, pageH, content, fontObject);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("font.pdf");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(file.data(), qint64(file.size()));
  }

  const TRun check = RunTool("qpdf", {"--check", path});
  EXPECT_EQ(check.exitCode, 0) << fc.What << ": qpdf --check says\n"
                               << check.out.toStdString() << check.err.toStdString();
  EXPECT_FALSE(check.out.contains("WARNING")) << check.out.toStdString();

  // pdffonts: one font, a subset ("ABCDEF+"), embedded, subset and with a Unicode map.
  const TRun fonts = RunTool("pdffonts", {path});
  EXPECT_EQ(fonts.err, "") << fc.What << ": pdffonts warns";
  const QStringList rows = fonts.out.split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 3) << fc.What << ": expected one font in\n" << fonts.out.toStdString();
  const QString row = rows[2];
  EXPECT_TRUE(QRegularExpression("^[A-Z]{6}\\+\\S+ ").match(row).hasMatch())
      << fc.What << ": expected a subset name in: " << row.toStdString();
  EXPECT_TRUE(row.contains(fc.PdfType)) << "expected " << fc.PdfType << " in: " << row.toStdString();
  EXPECT_TRUE(QRegularExpression(" yes yes yes ").match(row).hasMatch())
      << fc.What << ": expected embedded, subset, Unicode map in: " << row.toStdString();

  // Text extraction: every line as drawn.
  const TRun text = RunTool("pdftotext", {path, "-"});
  EXPECT_EQ(text.err, "") << fc.What << ": pdftotext warns";
  const QStringList extracted = text.out.split('\n', Qt::SkipEmptyParts);
  for (const TLine& line : lines) {
    const QString want = QString::fromStdU16String(line.expected);
    EXPECT_TRUE(extracted.contains(want))
        << fc.What << ": expected the line \"" << want.toStdString() << "\" in\n"
        << text.out.toStdString();
  }

  // Rendering: poppler's pixels against the same glyphs of the face drawn by Qt from the font
  // file, glyph by glyph; a glyph counts as right when its ink matches within a pixel.
  const int dpi = 144;
  const double px = dpi / 72.0;
  const TRun render =
      RunTool("pdftoppm", {"-r", QString::number(dpi), "-gray", "-singlefile", path, dir.filePath("p")});
  ASSERT_EQ(render.exitCode, 0) << render.err.toStdString();
  EXPECT_EQ(render.err, "") << fc.What << ": pdftoppm warns";
  const QImage poppler = QImage(dir.filePath("p.pgm")).convertToFormat(QImage::Format_Grayscale8);
  ASSERT_FALSE(poppler.isNull());
  const QRawFont raw(QString::fromUtf8(fc.Path), size * px, QFont::PreferNoHinting);
  ASSERT_TRUE(raw.isValid());
  QImage reference(poppler.size(), QImage::Format_Grayscale8);
  reference.fill(Qt::white);
  struct TCell {
    QRect box;
    std::string what;
  };
  std::vector<TCell> cells;
  {
    QPainter painter(&reference);
    painter.setRenderHint(QPainter::Antialiasing);
    const double upem = hb_face_get_upem(face.face);
    for (size_t l = 0; l < lines.size(); ++l) {
      double x = left * px;
      const double baseline = (40 + 36 * l) * px;
      for (const TGlyph& g : lines[l].glyphs) {
        const double advance = hb_font_get_glyph_h_advance(face.font, g.id) / upem * size * px;
        QPainterPath glyph = raw.pathForGlyph(g.id);
        painter.fillPath(glyph.translated(x, baseline), Qt::black);
        cells.push_back({QRect(int(x), int(baseline - 1.1 * size * px), int(advance),
                               int(1.5 * size * px)),
                         "glyph " + std::to_string(g.id) + " (" + Utf8(g.text) + ") of line \"" +
                             Utf8(lines[l].expected) + "\""});
        x += advance;
      }
    }
  }
  auto ink = [](const QImage& img, int x, int y) {
    return x >= 0 && y >= 0 && x < img.width() && y < img.height() &&
           img.constScanLine(y)[x] < 128;
  };
  auto nearInk = [&](const QImage& img, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (ink(img, x + dx, y + dy)) return true;
    return false;
  };
  for (const TCell& cell : cells) {
    int inkPixels = 0, misses = 0;
    for (int y = cell.box.top(); y <= cell.box.bottom(); ++y)
      for (int x = cell.box.left(); x <= cell.box.right(); ++x) {
        const bool a = ink(poppler, x, y), b = ink(reference, x, y);
        inkPixels += a + b;
        if ((a && !nearInk(reference, x, y)) || (b && !nearInk(poppler, x, y))) ++misses;
      }
    EXPECT_LE(misses, inkPixels / 20 + 2)
        << fc.What << ": " << cell.what << " drawn by poppler differs from the face's glyph in "
        << misses << " of " << inkPixels << " ink pixels";
  }
}

INSTANTIATE_TEST_SUITE_P(Faces, PdfFontFileTest, ::testing::ValuesIn(kFontCases), ByWhat());

// One glyph drawn under two texts gets two codes, each stable; codes come in order of use.
TEST(PdfFontCodeTest, CodesFollowGlyphAndText) {
  const TFace face(kFontCases[0].Path, 0);
  if (!face.Loaded()) GTEST_SKIP() << kFontCases[0].Path << " is not installed";
  TPdfFont font(face.Tables(), "IPAGothic");
  const uint16_t a = font.Code(10, u"A");
  const uint16_t yen = font.Code(20, u"¥");
  const uint16_t fullYen = font.Code(20, u"￥");
  const uint16_t longText = font.Code(20, u"ffi");
  const uint16_t pair = font.Code(30, u"𠮷");
  EXPECT_EQ(std::vector<uint16_t>({a, yen, fullYen, longText, pair}),
            std::vector<uint16_t>({1, 2, 3, 4, 5}))
      << "expected codes 1.. in order of first use";
  EXPECT_EQ(font.Code(20, u"￥"), fullYen);
  EXPECT_EQ(font.Code(20, u"¥"), yen);
  EXPECT_EQ(font.Code(20, u"ffi"), longText);
  EXPECT_EQ(font.Code(10, u"A"), a);
  EXPECT_EQ(font.Code(30, u"𠮷"), pair);
}

// The embedding bits of OS/2 (fsType, bytes 8-9) decide whether the face may be embedded.
struct TFsTypeCase {
  const char* What;
  uint16_t fsType;
  bool embeddable;
};

const TFsTypeCase kFsTypeCases[] = {
    {"installable", 0x0000, true},
    {"restricted licence", 0x0002, false},
    {"restricted with preview and print", 0x0006, true},
    {"preview and print", 0x0004, true},
    {"editable", 0x0008, true},
    {"no subsetting", 0x0100, false},
    {"editable but no subsetting", 0x0108, false},
    {"bitmap embedding only", 0x0200, false},
};

void PrintTo(const TFsTypeCase& c, std::ostream* os) { *os << c.What; }

class PdfFontEmbeddingBitsTest : public ::testing::TestWithParam<TFsTypeCase> {};

TEST_P(PdfFontEmbeddingBitsTest, EmbeddableFollowsFsType) {
  const TFsTypeCase& c = GetParam();
  const TFace face(kFontCases[0].Path, 0);
  if (!face.Loaded()) GTEST_SKIP() << kFontCases[0].Path << " is not installed";
  auto tables = [&](uint32_t tag) {
    std::vector<uint8_t> t = face.Table(tag);
    if (tag == HB_TAG('O', 'S', '/', '2') && t.size() > 9) {
      t[8] = uint8_t(c.fsType >> 8);
      t[9] = uint8_t(c.fsType);
    }
    return vx::pdf::TFontTable::Own(std::move(t));
  };
  TPdfFont font(tables, "IPAGothic");
  EXPECT_EQ(font.Embeddable(), c.embeddable)
      << "fsType " << std::hex << c.fsType << ": expected "
      << (c.embeddable ? "embeddable" : "not embeddable");
}

INSTANTIATE_TEST_SUITE_P(FsType, PdfFontEmbeddingBitsTest, ::testing::ValuesIn(kFsTypeCases),
                         ByWhat());

}  // namespace
