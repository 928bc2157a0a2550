// Barcodes on the recorded page: every kind a reader decodes is read back by zbarimg from an
// image of the page; the customer barcode's data and bars are compared with Japan Post's
// worked examples and with libzint's own encoder; bad data of each kind is refused by name.
#include <zint.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <map>

#include "PrevFixture.h"
#include "platform/graphics/Export.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// The lines zbarimg prints for an image ("EAN-13:4901234567894"), empty when it finds none.
std::vector<std::string> Decode(const QImage& image) {
  // zbarimg reads files, so the image is saved as a PNG in a temporary directory that is removed
  // when the function returns; a failed save is reported as a test failure, but the reader still
  // runs.
  QTemporaryDir dir;
  const QString file = dir.filePath("page.png");
  if (!image.save(file)) ADD_FAILURE() << "cannot write " << file.toStdString();
  QProcess zbar;
  // -q keeps zbarimg's summary out of standard output, so only decoded lines remain, and
  // -Supca.enable=1 makes a UPC-A symbol come back under the UPC-A name that the UPC A case
  // expects.
  zbar.start("zbarimg", {"-q", "-Supca.enable=1", file});
  // The wait is capped at a minute and its result is not checked: whatever the reader printed by
  // then is what gets compared.
  zbar.waitForFinished(60000);
  std::vector<std::string> lines;
  // Splitting on '\n' leaves an empty piece after the final newline; skipping empty pieces means
  // one symbol gives exactly one entry.
  for (const QByteArray& line : zbar.readAllStandardOutput().split('\n'))
    if (!line.isEmpty()) lines.push_back(line.toStdString());
  return lines;
}

// Fixture for the tests that draw on a recorded page: each test gets its own preview engine, made
// after the exact printer TEST LASER is added.
class BarcodeTest : public PrevTest {
 protected:
  BarcodeTest() {
    AddExactPrinter(u"TEST LASER");
    engine_ = std::make_unique<TCustomvxPrev>(nullptr);
  }
  // One page with what Draw draws, as an image at Dpi.
  template <class F> QImage Page(F Draw, double Dpi = 300) {
    engine_->BeginReport();
    Draw(*engine_);
    engine_->EndReport();
    return RenderPage(*engine_->Pages()[0], Dpi);
  }
  std::unique_ptr<TCustomvxPrev> engine_;
};

// One decoding case: the symbol is drawn into a Width by Height box and must read back as exactly
// the line in Read, e.g. "EAN-13:" and the digits.
struct TDecodeCase {
  const char* What;
  TBarcodeKind Kind;
  String Data;
  Integer Width, Height;  // the box, tenths of a millimetre
  std::string Read;       // what zbarimg prints
  TBarcodeOptions Options = {};
};

class BarcodeDecodeTest : public BarcodeTest, public ::testing::WithParamInterface<TDecodeCase> {};

// Cases skip rather than fail where zbarimg is not installed.
TEST_P(BarcodeDecodeTest, ReaderDecodesTheSymbolFromThePageImage) {
  if (QStandardPaths::findExecutable("zbarimg").isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  const TDecodeCase& c = GetParam();
  // BarcodeOut takes left, right, top and bottom, so the box's top-left corner is at (300, 400)
  // tenths of a millimetre.
  const QImage page = Page([&](TCustomvxPrev& e) {
    e.BarcodeOut(300, 300 + c.Width, 400, 400 + c.Height, c.Kind, c.Data, c.Options);
  });
  // The symbol with 10 mm around it (the reader is slow on a whole page).
  const double px = 300 / 254.0;
  const QImage image = page.copy(QRectF(200 * px, 300 * px, (c.Width + 200) * px, (c.Height + 200) * px).toRect());
  // The expected vector holds a single line, so a second symbol found in the crop fails the case
  // as well as a misread.
  EXPECT_EQ(Decode(image), std::vector<std::string>{c.Read})
      << ToUtf8(BarcodeKindName(c.Kind)) << " of \""
      << ToUtf8(c.Data) << "\" in a box " << c.Width << " x " << c.Height;
}

// Options for a QR symbol at an error-correction level; Kanji mode is on unless asked otherwise.
TBarcodeOptions Qr(TQrLevel level, bool kanji = true) {
  TBarcodeOptions o;
  o.QrLevel = level;
  o.QrKanji = kanji;
  return o;
}

// The "computed" cases give the data without its check digit and expect the reader to see it
// appended (12 digits in, 13 read). GS1 data is written with its identifiers in parentheses but
// read back without them. The wide box checks that a square QR symbol still fits a box that is not
// square.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BarcodeDecodeTest,
    ::testing::Values(
        TDecodeCase{"JAN 13 check digit computed", bcEan13, u"490123456789", 400, 200, "EAN-13:4901234567894"},
        TDecodeCase{"JAN 13 check digit given", bcEan13, u"4901234567894", 300, 150, "EAN-13:4901234567894"},
        TDecodeCase{"JAN 8", bcEan8, u"4901234", 300, 150, "EAN-8:49012347"},
        TDecodeCase{"UPC A", bcUpcA, u"03600029145", 400, 200, "UPC-A:036000291452"},
        TDecodeCase{"Code 128 mixed case", bcCode128, u"Vx-2026 order", 600, 150, "CODE-128:Vx-2026 order"},
        TDecodeCase{"GS1 128", bcGs1_128, u"(01)04912345123459(10)ABC1", 800, 200,
                    "CODE-128:010491234512345910ABC1"},
        TDecodeCase{"Code 39", bcCode39, u"VX-2026", 700, 150, "CODE-39:VX-2026"},
        TDecodeCase{"NW 7", bcCodabar, u"A1234-5678B", 500, 150, "Codabar:A1234-5678B"},
        TDecodeCase{"ITF check digit computed", bcItf, u"1456789012345", 700, 200, "I2/5:14567890123453"},
        TDecodeCase{"ITF without text", bcItf, u"14567890123453", 700, 200, "I2/5:14567890123453",
                    {.ShowText = false}},
        TDecodeCase{"QR level L", bcQrCode, u"https://example.jp/order?id=1001", 300, 300,
                    "QR-Code:https://example.jp/order?id=1001", Qr(qrL)},
        TDecodeCase{"QR level H in a wide box", bcQrCode, u"VX-2026", 800, 250, "QR-Code:VX-2026", Qr(qrH)},
        TDecodeCase{"QR Kanji", bcQrCode, u"日本郵便 〒100-0013 霞が関一丁目", 300, 300,
                    "QR-Code:日本郵便 〒100-0013 霞が関一丁目", Qr(qrM)},
        TDecodeCase{"QR UTF 8 bytes", bcQrCode, u"請求書 No.5", 300, 300, "QR-Code:請求書 No.5",
                    Qr(qrQ, false)}),
    ByWhat());

// The same EAN-13 is recorded twice, with the digits shown and hidden, inside the box from 300 to
// 700 across and 400 to 600 down.
TEST_F(BarcodeTest, BarsAreVectorRectanglesAndTheDigitsRealText) {
  for (bool show : {true, false}) {
    TBarcodeOptions o;
    o.ShowText = show;
    engine_->BeginReport();
    engine_->BarcodeOut(300, 700, 400, 600, bcEan13, u"490123456789", o);
    engine_->EndReport();
    const TMetafile& page = *engine_->Pages()[0];
    double barsBottom = 0;
    const auto shapes = OpsOf<TShapeOp>(page);
    // The lowest edge of any bar, checked against the box's bottom with a hundredth of tolerance
    // for rounding.
    for (const TPaintOp* op : shapes) barsBottom = std::max(barsBottom, ShapeRect(*op).bottom());
    // An EAN-13 has 30 dark bars: 12 digits of two bars each, plus the two bars of each of the
    // three guard patterns.
    EXPECT_EQ(shapes.size(), 30u) << "a JAN has 30 bars";
    EXPECT_TRUE(OpsOf<TImageOp>(page).empty()) << "bars drawn as a picture";
    EXPECT_LE(barsBottom, 600.01);
    // The human-readable digits are found in groups: "901234" and "567894" each occur once as text
    // when shown.
    const auto found = engine_->FindText(u"901234");
    if (!show) {
      EXPECT_TRUE(found.empty()) << "digits drawn without ShowText";
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << "the digits as text";
    EXPECT_GE(found[0].Rect.Left, 300);
    EXPECT_LE(found[0].Rect.Right, 700);
    // Below 500, i.e. in the lower half of the box, where the text sits under the bars.
    EXPECT_GT(found[0].Rect.Top, 500) << "the digits belong under the bars";
    EXPECT_LE(found[0].Rect.Bottom, 600);
    EXPECT_EQ(engine_->FindText(u"567894").size(), 1u);
  }
}

// The symbology is named in every refusal, and so is the data.
struct TBadCase {
  const char* What;
  TBarcodeKind Kind;
  String Data;
  std::string Why;  // part of the message
};

class BarcodeBadDataTest : public ::testing::TestWithParam<TBadCase> {};

// Only EBarcodeError is caught; any other exception leaves the test and fails it, as does encoding
// without a throw.
TEST_P(BarcodeBadDataTest, RefusesWithAMessageNamingKindAndData) {
  const TBadCase& c = GetParam();
  try {
    EncodeBarcode(c.Kind, c.Data);
    ADD_FAILURE() << "no error for " << ToUtf8(BarcodeKindName(c.Kind)) << " \"" << ToUtf8(c.Data) << "\"";
  } catch (const EBarcodeError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find(ToUtf8(BarcodeKindName(c.Kind))), std::string::npos) << msg;
    EXPECT_NE(msg.find("\"" + ToUtf8(c.Data) + "\""), std::string::npos) << msg;
    EXPECT_NE(msg.find(c.Why), std::string::npos) << "expected \"" << c.Why << "\" in: " << msg;
  }
}

// Each row refuses for one reason: wrong characters, wrong length, wrong check digit, a missing
// GS1 identifier or impossible date, Codabar data without start and end letters, or QR data past
// capacity (7100 digits is more than the 7089 of level L).
INSTANTIATE_TEST_SUITE_P(
    Kinds, BarcodeBadDataTest,
    ::testing::Values(
        TBadCase{"JAN with a letter", bcEan13, u"49012345678X", "only the digits 0-9"},
        TBadCase{"JAN too short to be zero filled", bcEan13, u"49012345678", "12 digits, or 13"},
        TBadCase{"JAN wrong check digit", bcEan13, u"4901234567890", "wrong check digit 0, it should be 4"},
        TBadCase{"JAN full width digits", bcEan13, u"４９０１２３４５６７８９", "only the digits 0-9"},
        TBadCase{"EAN 8 too long", bcEan8, u"490123456", "7 digits, or 8"},
        TBadCase{"UPC A wrong check digit", bcUpcA, u"036000291453", "it should be 2"},
        TBadCase{"ITF too short", bcItf, u"1234567", "13 digits, or 14"},
        TBadCase{"Code 128 beyond ASCII", bcCode128, u"品番A", "printable ASCII"},
        TBadCase{"Code 128 empty", bcCode128, u"", "the data is empty"},
        TBadCase{"GS1 128 wrong GTIN check digit", bcGs1_128, u"(01)04912345123450", "it should be 9"},
        TBadCase{"GS1 128 without identifier", bcGs1_128, u"0104912345123459", "application identifier"},
        TBadCase{"GS1 128 impossible date", bcGs1_128, u"(01)04912345123459(17)251399", "(17)"},
        TBadCase{"Code 39 lower case", bcCode39, u"vx-2026", "'v' is not allowed"},
        TBadCase{"NW 7 without start character", bcCodabar, u"12345B", "start and end with"},
        TBadCase{"NW 7 letter inside", bcCodabar, u"A12X4B", "'X' is not allowed"},
        TBadCase{"QR over capacity", bcQrCode, String(7100, u'7'), "too long"},
        TBadCase{"customer barcode short postal code", bcCustomer, u"10000", "seven digits"},
        TBadCase{"customer barcode lower case", bcCustomer, u"10000131-3b", "'b' is not allowed"}),
    ByWhat());

TEST(BarcodeBadData, QrOverCapacityDependsOnTheLevel) {
  // 3000 digits fit level H (at most 3057), 3100 do not; the same 3100 fit level L (at most 7089).
  const String data(3000, u'7');  // numeric capacity of version 40: L 7089, H 3057
  EXPECT_NO_THROW(EncodeBarcode(bcQrCode, data, Qr(qrH)));
  EXPECT_THROW(EncodeBarcode(bcQrCode, data + String(100, u'7'), Qr(qrH)), EBarcodeError);
  EXPECT_NO_THROW(EncodeBarcode(bcQrCode, data + String(100, u'7'), Qr(qrL)));
}

TEST(BarcodeQr, KanjiModeTakesLessRoomThanUtf8) {
  // Kanji mode holds a character in 13 bits, UTF-8 bytes take 24: the symbol is smaller.
  const String text = u"東京都千代田区霞が関一丁目三番二号郵便プラザ五百三号室御中";
  const TBarcodeSymbol kanji = EncodeBarcode(bcQrCode, text, Qr(qrM, true));
  const TBarcodeSymbol utf8 = EncodeBarcode(bcQrCode, text, Qr(qrM, false));
  // Width counts modules of the square symbol, so fewer modules means a smaller QR version was
  // chosen.
  EXPECT_LT(kanji.Width, utf8.Width) << "Kanji mode " << kanji.Width << " modules, UTF-8 " << utf8.Width;
}

// Each postal code is refused: six digits, eight digits, and a letter O where zeros belong; the
// message must name the customer barcode and repeat the code as given.
TEST(BarcodeBadData, CustomerBarcodeDataNeedsSevenDigitPostalCode) {
  for (const String zip : {u"100-001", u"100-00134", u"1OO-0013"}) {
    try {
      CustomerBarcodeData(zip, u"1丁目3番2号");
      ADD_FAILURE() << "no error for postal code " << ToUtf8(zip);
    } catch (const EBarcodeError& e) {
      EXPECT_NE(std::string(e.what()).find("customer barcode"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(ToUtf8(zip)), std::string::npos) << e.what();
    }
  }
}

// Japan Post customer barcode -----------------------------------------------------------

// Worked examples of Japan Post's manual: the postal code and the address after the town
// name, the data the rules take from them, and the data's codes as the symbol carries them
// (after the cut at 20 places, without the CC4 filling; "a" is CC1).
struct TCustomerCase {
  const char* What;
  String Zip, Address, Town;
  String Data;
  std::string Codes;
};

class CustomerDataTest : public ::testing::TestWithParam<TCustomerCase> {};

// The codes of the symbol as characters: digits, '-', and 'a'..'h' for CC1..CC8.
std::string CodeText(const std::vector<int>& codes, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += codes[i] <= 9 ? char('0' + codes[i]) : codes[i] == 10 ? '-' : char('a' + codes[i] - 11);
  return out;
}

// The codes hold a start code (-1), 20 data places, a check digit and a stop code (-2), 23 in all.
// Places 1 to 20 must equal the expected codes followed by CC4 ('d') up to 20, so Codes is never
// longer than 20.
TEST_P(CustomerDataTest, RulesTakeTheNumberPartAfterTheTown) {
  const TCustomerCase& c = GetParam();
  const String data = CustomerBarcodeData(c.Zip, c.Address, c.Town);
  EXPECT_EQ(ToUtf8(data), ToUtf8(c.Data)) << "address " << ToUtf8(c.Address);
  const std::vector<int> codes = CustomerBarcodeCodes(data);
  ASSERT_EQ(codes.size(), 23u);
  EXPECT_EQ(codes.front(), -1);
  EXPECT_EQ(codes.back(), -2);
  const std::string body = CodeText(codes, 1, 21);
  const std::string filling(20 - c.Codes.size(), 'd');
  EXPECT_EQ(body, c.Codes + filling) << "codes of " << ToUtf8(data);
}

// A letter becomes a control code followed by a digit: B is CC1 and 1, giving "a1". In the cut
// cases only 20 places remain: "064080429-1524-23-2-" is 9+5+3+2+1 = 20, and in
// "91000673-80-25a91-2a" the last place holds B's CC1 without its 1.
INSTANTIATE_TEST_SUITE_P(
    JapanPostExamples, CustomerDataTest,
    ::testing::Values(
        TCustomerCase{"chome ban go and a room", u"100-0013", u"1丁目3番2号 郵便プラザ503室", u"",
                      u"10000131-3-2-503", "10000131-3-2-503"},
        TCustomerCase{"town name given", u"100-0013", u"東京都千代田区霞が関1丁目3番2号 郵便プラザ503室",
                      u"霞が関", u"10000131-3-2-503", "10000131-3-2-503"},
        TCustomerCase{"building number", u"263-0023", u"3丁目30-8 郵便ビル403号", u"",
                      u"26300233-30-8-403", "26300233-30-8-403"},
        TCustomerCase{"letters lower case and joined", u"273-0102", u"東3丁目-20-5 郵便・A&bコーポB604号", u"",
                      u"27301023-20-5B604", "27301023-20-5a1604"},
        TCustomerCase{"floor and letter run dropped", u"317-0055", u"6丁目7-14 ABCビル2F", u"",
                      u"31700556-7-14-2", "31700556-7-14-2"},
        TCustomerCase{"cut at twenty after a hyphen", u"064-0804", u"29丁目1524-23 第2郵便ハウス501", u"",
                      u"064080429-1524-23-2-501", "064080429-1524-23-2-"},
        TCustomerCase{"cut leaves the control code of a letter", u"910-0067", u"3丁目80-25 J1ビル2-B", u"",
                      u"91000673-80-25J1-2B", "91000673-80-25a91-2a"},
        TCustomerCase{"kanji numerals before chome banchi go", u"198-0036",
                      u"十一丁目六番地一号 郵便タワー601", u"", u"198003611-6-1-601", "198003611-6-1-601"},
        TCustomerCase{"kanji numerals of a town name stay", u"060-0906", u"北六条東4丁目 郵便センター6号館",
                      u"", u"06009064-6", "06009064-6"},
        TCustomerCase{"chiwari", u"027-0203", u"第二地割原子内", u"", u"02702032", "02702032"},
        TCustomerCase{"full width digits and hyphens", u"〒１００−０００５", u"１丁目２ー３", u"",
                      u"10000051-2-3", "10000051-2-3"},
        TCustomerCase{"no number part gives the postal code alone", u"1000014", u"郵便ビル", u"",
                      u"1000014", "1000014"}),
    ByWhat());

TEST(CustomerCheckDigit, ModuloNineteenAsInTheManual) {
  // The manual's first example: 1000013 1-3-2-503 filled with CC4 has the check digit 9.
  EXPECT_EQ(CustomerBarcodeCodes(u"10000131-3-2-503")[21], 9);
  // 1000014 1-11-32: 6 + 28 + 6 x 14 = 118, 118 mod 19 = 4, 19 - 4 = 15 (CC5).
  EXPECT_EQ(CustomerBarcodeCodes(u"10000141-11-32")[21], 15);
}

// The bars as the page records them: F long, A up, D down, T timing, read from the filled
// rectangles' tops and bottoms.
class CustomerBarsTest : public BarcodeTest {
 protected:
  // The symbol is drawn with its top at 300. A bar reaching above 306 is counted as rising and one
  // reaching below 330 as descending; bars are read in their recorded order, and each must be 6
  // wide.
  std::string Bars(const String& Zip, const String& Address) {
    engine_->BeginReport();
    engine_->CustomerBarcodeOut(200, 300, Zip, Address);
    engine_->EndReport();
    std::string out;
    for (const TPaintOp* op : OpsOf<TShapeOp>(*engine_->Pages()[0])) {
      const QRectF r = ShapeRect(*op);
      const bool up = r.top() < 300 + 6, down = r.bottom() > 300 + 30;
      out += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
      EXPECT_NEAR(r.width(), 6, 0.01) << "bar " << out.size() << " at " << r.left();
    }
    return out;
  }
};

// The bars of each code, from Japan Post's table.
std::string ExpectedBars(const std::string& codes) {
  static const std::map<char, std::string> table = {
      {'1', "FFT"}, {'2', "FDA"}, {'3', "DFA"}, {'4', "FAD"}, {'5', "FTF"}, {'6', "DAF"},
      {'7', "AFD"}, {'8', "ADF"}, {'9', "TFF"}, {'0', "FTT"}, {'-', "TFT"}, {'a', "DAT"},
      {'b', "DTA"}, {'c', "ADT"}, {'d', "TDA"}, {'e', "ATD"}, {'f', "TAD"}, {'g', "TTF"},
      {'h', "FFF"}};
  std::string out = "FD";
  for (char c : codes) out += table.at(c);
  return out + "DF";
}

// 16 data codes, four CC4 fillers and check digit 9 make the 21 codes.
TEST_F(CustomerBarsTest, BarsOfTheManualsExampleAtTenPoints) {
  // 1000013 1-3-2-503, four CC4, check digit 9.
  EXPECT_EQ(Bars(u"100-0013", u"1丁目3番2号 郵便プラザ503室"), ExpectedBars("10000131-3-2-503dddd9"));
  // A letter cut in two: the 20th place holds CC1 of B without its digit. Check digit:
  // 9+1+0+0+0+6+7+3 + 10+8+0+10+2+5 + 11+9+1+10+2+11 = 105, 105 mod 19 = 10, 19 - 10 = 9.
  EXPECT_EQ(Bars(u"910-0067", u"3丁目80-25 J1ビル2-B"), ExpectedBars("91000673-80-25a91-2a9"));
}

// At 10 points the symbol is 798 by 36; other sizes scale linearly, e.g. 638.4 by 28.8 at 8
// points.
TEST_F(CustomerBarsTest, SizeFollowsThePointSize) {
  for (double points : {8.0, 10.0, 11.5}) {
    engine_->BeginReport();
    engine_->CustomerBarcodeOut(100, 100, u"1000013", u"1-3-2", points);
    engine_->EndReport();
    double left = 1e9, right = 0, top = 1e9, bottom = 0;
    for (const TPaintOp* op : OpsOf<TShapeOp>(*engine_->Pages()[0])) {
      const QRectF r = ShapeRect(*op);
      left = std::min(left, r.left()), right = std::max(right, r.right());
      top = std::min(top, r.top()), bottom = std::max(bottom, r.bottom());
    }
    EXPECT_NEAR(right - left, 798 * points / 10, 1) << points << " points";
    EXPECT_NEAR(bottom - top, 36 * points / 10, 0.5) << points << " points";
  }
}

// libzint encodes the customer barcode on its own (without Japan Post's cut); wherever it
// can, its bars and ours agree.
TEST(CustomerBarcode, SameBarsAsLibzint) {
  for (const String data : {u"10000131-3-2-503", u"27301023-20-5B604", u"1000014", u"064080429-1524-23-2-",
                            u"91000673-80-25J1-2"}) {
    const TBarcodeSymbol ours = EncodeBarcode(bcCustomer, data);
    zint_symbol* z = ZBarcode_Create();
    z->symbology = BARCODE_JAPANPOST;
    const std::string bytes = ToUtf8(data);
    ASSERT_EQ(ZBarcode_Encode(z, reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size())), 0)
        << z->errtxt;
    std::string theirs, mine;
    // Rows: 0 the upper part, 1 the timing part, 2 the lower part; bars on even columns.
    auto set = [&](int row, int col) { return (z->encoded_data[row][col / 8] >> (col % 8)) & 1; };
    for (int col = 0; col < z->width; col += 2)
      theirs += set(0, col) && set(2, col) ? 'F' : set(0, col) ? 'A' : set(2, col) ? 'D' : 'T';
    for (const TBarcodeBar& b : ours.Bars)
      mine += b.Y == 0 && b.Y + b.Height == 6 ? 'F' : b.Y == 0 ? 'A' : b.Y + b.Height == 6 ? 'D' : 'T';
    EXPECT_EQ(mine, theirs) << ToUtf8(data);
    ZBarcode_Delete(z);
  }
}

}  // namespace
