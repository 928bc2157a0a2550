// The archive form of the PDF export (PDF/A-2b): XMP metadata naming the part and
// conformance, an sRGB output intent, every font embedded, the file identifier present.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

#include "platform/core/QtText.h"
#include "platform/graphics/Canvas.h"
#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"
#include "support/PdfTools.h"

using namespace vx;

namespace {

void ExportArchived(const std::vector<TMetafile>& pages, const String& path, const String& title) {
  TPdfExportOptions options;
  options.PdfA = true;  // PDF/A-2b
  ExportPdf(pages, path, title, options);
}

// What keeps the file from being the archive form, one line each; empty when nothing does.
std::string ArchiveProblems(const QString& pdf, const QString& title) {
  std::string out;
  const TPdfObjects objects(pdf);
  if (!objects.Loaded()) return "qpdf --json could not read the file\n";
  const QJsonObject root = objects.Root();

  // XMP metadata: the identification schema with part 2, conformance B, and the title.
  const QJsonObject metadata = objects.Value(root.value("/Metadata")).toObject();
  if (metadata.isEmpty()) {
    out += "the catalog has no /Metadata stream\n";
  } else {
    if (metadata.value("dict").toObject().contains("/Filter"))
      out += "the metadata stream is filtered (it must be readable as it is)\n";
    const QString xmp = QString::fromUtf8(TPdfObjects::StreamData(metadata));
    // Either <pdfaid:part>2</pdfaid:part> or pdfaid:part="2".
    auto property = [&](const QString& name) {
      const QRegularExpression re("pdfaid:" + name + R"((?:>\s*([^<\s]+)\s*<|\s*=\s*["']([^"']+)["']))");
      const QRegularExpressionMatch m = re.match(xmp);
      return m.hasMatch() ? m.captured(1) + m.captured(2) : QString();
    };
    if (property("part") != "2")
      out += "XMP pdfaid:part: expected 2, got \"" + property("part").toStdString() + "\"\n";
    if (property("conformance") != "B")
      out += "XMP pdfaid:conformance: expected B, got \"" + property("conformance").toStdString() + "\"\n";
    if (!xmp.contains(title))
      out += "XMP: expected the title \"" + title.toStdString() + "\" (dc:title)\n";
  }

  // Output intent: GTS_PDFA1 with an RGB ICC profile that is sRGB.
  const QJsonArray intents = objects.Value(root.value("/OutputIntents")).toArray();
  bool found = false;
  for (const QJsonValue& v : intents) {
    const QJsonObject intent = objects.Value(v).toObject();
    if (intent.value("/S").toString() != "/GTS_PDFA1") continue;
    found = true;
    const QJsonValue profile = objects.Value(intent.value("/DestOutputProfile"));
    const QByteArray icc = TPdfObjects::StreamData(profile);
    if (profile.toObject().value("dict").toObject().value("/N").toInt() != 3)
      out += "output intent profile: expected /N 3\n";
    if (icc.size() < 128 || icc.mid(36, 4) != "acsp" || icc.mid(16, 4) != "RGB ")
      out += "output intent profile: expected an RGB ICC profile, got " +
             std::to_string(icc.size()) + " bytes\n";
    const QByteArray wide("\0s\0R\0G\0B", 8);  // a version 4 profile's description is UTF-16
    if (!icc.contains("sRGB") && !icc.contains(wide))
      out += "output intent profile: expected an sRGB profile\n";
  }
  if (!found) out += "no output intent with /S /GTS_PDFA1\n";

  // The file identifier in the trailer.
  if (!objects.Trailer().contains("/ID")) out += "the trailer has no /ID\n";
  return out;
}

TEST(PdfArchive, CarriesItsIdentificationOutputIntentAndFonts) {
  const QString missing = MissingPdfTools();
  if (!missing.isEmpty()) GTEST_SKIP() << missing.toStdString();
  TMetafile page;
  page.SetMMWidth(21000);
  page.SetMMHeight(29700);
  {
    TMetafileCanvas c(page, 254, 254);  // one device unit is 0.1 mm
    c.Font().SetName(u"ＭＳ 明朝");
    c.Font().SetHeight(-50);
    c.TextOut(200, 200, u"保存用 PDF（長期保存）");
    TFont v = c.Font();
    v.SetName(u"@ＭＳ ゴシック");
    v.SetEscapement(2700);
    c.SelectFont(v);
    c.TextOut(1800, 400, u"縦書き（保存）ー。");
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clRed);
    c.Rectangle(200, 600, 800, 900);
  }
  QTemporaryDir dir;
  const QString pdf = dir.filePath("archive.pdf");
  const QString title = QString::fromUtf16(u"保存文書 2026");
  ExportArchived({page}, FromQString(pdf), FromQString(title));
  EXPECT_EQ(PdfProblems(pdf), "") << "archive.pdf: expected a sound file";
  EXPECT_EQ(ArchiveProblems(pdf, title), "") << "archive.pdf: expected PDF/A-2b";
  const std::vector<TPdfFontRow> fonts = PdfFonts(pdf);
  ASSERT_FALSE(fonts.empty()) << "pdffonts lists no font";
  for (const TPdfFontRow& f : fonts)
    EXPECT_TRUE(f.Embedded) << "font " << f.Name << " (" << f.Type << "): expected embedded";
}

}  // namespace
