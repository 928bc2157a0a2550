// The document writer: a file that a reader can walk by its cross-reference table, written to
// the sink while pages are still being made, stopped cleanly by a sink that fails, images
// stored once, and the archive form's metadata and colour profile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pdf/PdfDocument.h"

namespace {

using vx::pdf::TDocument;
using vx::pdf::TDocumentOptions;

struct TCollect {
  std::string bytes;
  std::atomic<size_t> received{0};  // read while the writer's thread appends
  vx::pdf::TSink Sink() {
    return [this](std::span<const uint8_t> b) {
      bytes.append(b.begin(), b.end());
      received += b.size();
    };
  }
};

void Page(TDocument& doc, int lines) {
  doc.BeginPage(595.276, 841.89);
  for (int i = 0; i < lines; ++i) {
    doc.Content().MoveTo(10, i);
    doc.Content().LineTo(500, i + 0.5);
    doc.Content().Op("S");
  }
  doc.EndPage();
}

// Every object the table names starts where the table says, and startxref points at it.
void ExpectWalkable(const std::string& pdf) {
  const size_t sx = pdf.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos) << "no startxref";
  const size_t xref = std::stoul(pdf.substr(sx + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0) << "startxref " << xref << " is not the table";
  unsigned first = 0, count = 0;
  ASSERT_EQ(std::sscanf(pdf.c_str() + xref, "xref\n%u %u", &first, &count), 2);
  size_t entry = pdf.find('\n', pdf.find('\n', xref) + 1) + 1 + 20;  // past the free entry
  for (unsigned i = 1; i < count; ++i, entry += 20) {
    const size_t at = std::stoul(pdf.substr(entry, 10));
    const std::string head = std::to_string(i) + " 0 obj";
    EXPECT_EQ(pdf.compare(at, head.size(), head), 0)
        << "object " << i << ": the table says offset " << at << ", found \""
        << pdf.substr(at, 12) << "\"";
  }
}

TEST(PdfDocument, ObjectsSitWhereTheTableSaysAndPagesLeaveBeforeTheEnd) {
  TCollect out;
  size_t beforeFinish = 0;
  {
    TDocument doc(out.Sink(), TDocumentOptions{u"表題 title", "test", 1, false, 0});
    for (int p = 0; p < 40; ++p) Page(doc, 2000);
    // The worker may still hold the last pages; what it finished reaches the sink without
    // waiting for the end. Waited for (a busy machine may not have run the worker yet), but
    // not for ever: a writer that keeps everything until Finish never gets there.
    Page(doc, 1);
    doc.WriteObject(doc.Reserve(), "<< /Probe true >>");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (out.received < 64u * 1024 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    beforeFinish = out.received;
    doc.Finish();
  }
  EXPECT_GT(beforeFinish, 64u * 1024) << "nothing reached the sink before the document ended";
  ExpectWalkable(out.bytes);
  EXPECT_NE(out.bytes.find("/Count 41"), std::string::npos);
  EXPECT_NE(out.bytes.find("/MediaBox [0 0 595.276 841.890]"), std::string::npos);
  // The title as UTF-16BE with its byte order mark: 表 is U+8868.
  EXPECT_NE(out.bytes.find("/Title <FEFF8868984C"), std::string::npos);
  EXPECT_NE(out.bytes.find("/CreationDate (D:19700101000001Z)"), std::string::npos);
}

TEST(PdfDocument, AFailingSinkStopsTheWriterWithItsError) {
  size_t taken = 0;
  auto sink = [&](std::span<const uint8_t> b) {
    if (taken > 100000) throw std::runtime_error("No space left on device");
    taken += b.size();
  };
  try {
    TDocument doc(sink, {});
    for (int p = 0; p < 500; ++p) Page(doc, 3000);
    doc.Finish();
    FAIL() << "the sink's error was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "No space left on device");
  }
}

TEST(PdfDocument, AnImageDrawnOnManyPagesIsStoredOnceWithItsMask) {
  TCollect out;
  vx::pdf::TImageData image;
  image.Width = 4;
  image.Height = 2;
  image.Samples.assign(4 * 2 * 3, 200);
  image.Alpha = {0, 255, 255, 255, 128, 255, 255, 255};
  {
    TDocument doc(out.Sink(), {});
    std::vector<std::string> names;
    for (int p = 0; p < 3; ++p) {
      doc.BeginPage(100, 100);
      vx::pdf::TImageData copy = image;  // equal samples, another buffer
      names.push_back(doc.ImageName(copy));
      doc.Content().Draw(names.back());
      doc.EndPage();
    }
    EXPECT_EQ(names[0], names[1]);
    EXPECT_EQ(names[1], names[2]);
    doc.Finish();
  }
  const std::string stored =
      "/Subtype /Image /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /SMask";
  int count = 0;
  for (size_t at = out.bytes.find(stored); at != std::string::npos;
       at = out.bytes.find(stored, at + 1))
    ++count;
  EXPECT_EQ(count, 1) << "the image should be stored once, with a soft mask";
  ExpectWalkable(out.bytes);
}

TEST(PdfDocument, ArchiveFormCarriesMetadataAndAnSrgbOutputIntent) {
  TCollect out;
  {
    TDocument doc(out.Sink(), TDocumentOptions{u"A & B", "test", 86400, true, 0});
    Page(doc, 1);
    doc.Finish();
  }
  EXPECT_NE(out.bytes.find("<pdfaid:part>2</pdfaid:part>"), std::string::npos);
  EXPECT_NE(out.bytes.find("<pdfaid:conformance>B</pdfaid:conformance>"), std::string::npos);
  EXPECT_NE(out.bytes.find("<rdf:li xml:lang=\"x-default\">A &amp; B</rdf:li>"), std::string::npos);
  EXPECT_NE(out.bytes.find("<xmp:CreateDate>1970-01-02T00:00:00Z</xmp:CreateDate>"), std::string::npos);
  EXPECT_NE(out.bytes.find("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1"), std::string::npos);
  EXPECT_NE(out.bytes.find("/ID [<"), std::string::npos);
  ExpectWalkable(out.bytes);

  const std::vector<uint8_t> icc = vx::pdf::SrgbIccProfile();
  ASSERT_GE(icc.size(), 132u);
  const uint32_t size = uint32_t(icc[0]) << 24 | icc[1] << 16 | icc[2] << 8 | icc[3];
  EXPECT_EQ(size, icc.size()) << "the profile's header names another size";
  EXPECT_EQ(std::string(icc.begin() + 36, icc.begin() + 40), "acsp");
  EXPECT_EQ(std::string(icc.begin() + 12, icc.begin() + 20), "mntrRGB ");
}

TEST(PdfDocument, ContentNumbersKeepThousandthsAndTextShowsTwoByteCodes) {
  vx::pdf::TContent c;
  c.Num(0.0004).Num(-0.0006).Num(12.5).Num(-3).Num(1e6 + 0.25).Op("x");
  EXPECT_EQ(c.Data(), "0 -0.001 12.5 -3 1000000.25 x\n");
  vx::pdf::TContent zero;
  zero.StrokeRGB(0, 0, 0);
  zero.Dash({}, 0);
  EXPECT_EQ(zero.Data(), "0 0 0 RG\n[] 0 d\n") << "an operator ran into the zero before it";
  vx::pdf::TContent t;
  const uint16_t codes[] = {1, 0x1234, 0xFFFF};
  const double adjust[] = {0, -250.5};
  t.ShowCodes(codes, adjust);
  EXPECT_EQ(t.Data(), "[<00011234>-250.5<FFFF>] TJ\n");
}

// Content numbers are rounded and written without the library's general formatter; each must
// read as Number() writes the same value: at the rounding boundaries of a thousandth (either
// side of them, both signs), with trailing zeros of the decimals dropped, and far beyond the
// range where the fraction of a double still holds thousandths.
TEST(PdfDocument, ContentNumbersReadAsNumberWritesThem) {
  const double kHalf = 0.49999999999999994;  // the largest double below one half
  const double values[] = {0, -0.0, 1, -1, 0.5, 0.0005, -0.0005, 0.00049, -0.00049, 0.0015,
                           2.675, -2.675, kHalf / 1000, -kHalf / 1000, 0.1, 0.12, 0.123, 0.1234,
                           0.9995, -0.9995, 0.9994999, 9.072, -9.071, 841.89, 123456.7895,
                           -123456.7895, 4503599627370.4995, 4.4e12, 4.6e12, -4.6e12, 1e15,
                           -1e15, 9.2e15, 1e300, -1e300, 1e-300,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double v : values) {
    for (double k : {1.0, 3.0, 7.0}) {
      const double x = v * k;
      vx::pdf::TContent c;
      c.Num(x);
      const bool tooLarge = std::isfinite(x) && std::abs(x) * 1000 >= 9.2e18;
      if (tooLarge) continue;  // past what a long long holds: neither form is defined there
      EXPECT_EQ(c.Data(), vx::pdf::Number(x) + " ")
          << "value " << x << " (from " << v << " times " << k << ")";
    }
  }
  // A text matrix keeps its first four numbers from the one before when they are the same;
  // one that differs in any of them, or comes after an operand, is written in full.
  vx::pdf::TContent t;
  t.TextMatrix(9.072, 0, 0, -9.071, 45.925, 68.884);
  t.TextMatrix(9.072, 0, 0, -9.071, 1, 2);
  t.TextMatrix(9.072, 0, 0.5, -9.071, 3, 4);
  t.Raw("x");
  t.TextMatrix(9.072, 0, 0.5, -9.071, 5, 6);
  EXPECT_EQ(t.Data(),
            "9.072 0 0 -9.071 45.925 68.884 Tm\n9.072 0 0 -9.071 1 2 Tm\n"
            "9.072 0 0.5 -9.071 3 4 Tm\nx 9.072 0 0.5 -9.071 5 6 Tm\n");
}

// A long run goes through the writer's buffer in blocks: every code is still there in order,
// and an adjustment is written exactly where it rounds to a thousandth or more.
TEST(PdfDocument, LongTextRunsKeepEveryCodeAndTheAdjustmentsThatRead) {
  std::vector<uint16_t> codes(200);
  std::vector<double> adjust(200, 0);
  std::string expected = "[<";
  for (size_t i = 0; i < codes.size(); ++i) {
    codes[i] = uint16_t(0x0F00 + i);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int shift : {12, 8, 4, 0}) expected += kHex[(codes[i] >> shift) & 15];
    if (i == 70) adjust[i] = 0.00049;    // below half a thousandth: left out
    if (i == 71) adjust[i] = -0.0005;    // half a thousandth: written, rounded away from zero
    if (i == 150) adjust[i] = 12.25;
    if (i == 199) adjust[i] = 5;         // after the last code: nothing follows to adjust
    if (i == 71) expected += ">-0.001<";
    if (i == 150) expected += ">12.25<";
  }
  expected += ">] TJ\n";
  vx::pdf::TContent c;
  c.ShowCodes(codes, adjust);
  EXPECT_EQ(c.Data(), expected);
}

}  // namespace
