// Byte-exact encoding of values and whole components in the binary component stream.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

TBytes Ascii(const std::string& s) { return TBytes(s.begin(), s.end()); }

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes Utf16Le(const String& s) {
  TBytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<uint8_t>(c & 0xFF));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

struct StringCase {
  String Text;
  TBytes Expected;
};

class StringEncoding : public ::testing::TestWithParam<StringCase> {};

// Two checks per case: the writer's bytes must match exactly, and reading them back must give the
// same text and use up every byte, so a wrong length prefix fails here even when the text comes
// out right.
TEST_P(StringEncoding, WriterChoosesTypeByRuleAndReaderGetsTextBack) {
  TBytes out;
  TWriter w(out);
  w.WriteString(GetParam().Text);
  EXPECT_EQ(out, GetParam().Expected);

  TReader r(out.data(), out.size());
  EXPECT_EQ(r.ReadString(), GetParam().Text);
  EXPECT_EQ(r.Remaining(), 0u);
}

// The cases fix the choice of type. 255 ASCII units still fit type 0x06 with length byte 0xFF,
// while 300 units need 0x0C with a four-byte little-endian length: 300 = 0x012C gives 2C 01 00 00.
// "Café A4" is 7 units: UTF-8 takes 8 bytes against 14 for two bytes per unit, so 0x14 wins. The
// empty string gets type 0x12 with count 0.
INSTANTIATE_TEST_SUITE_P(
    Rule, StringEncoding,
    ::testing::Values(
        StringCase{u"EPSON EP-808A Series", Cat({{0x06, 20}, Ascii("EPSON EP-808A Series")})},
        StringCase{u"自動給紙選択", Cat({{0x12, 6, 0, 0, 0}, Utf16Le(u"自動給紙選択")})},
        StringCase{u"", {0x12, 0, 0, 0, 0}},
        // Mostly ASCII with one accented letter: UTF-8 is shorter than two bytes per unit.
        StringCase{u"Caf\u00e9 A4", Cat({{0x14, 8, 0, 0, 0}, Ascii("Caf\xC3\xA9 A4")})},
        // Half Japanese, half ASCII: UTF-8 (3+3+2 = 8) is not shorter than 2 x 4 units.
        StringCase{u"日本ab", Cat({{0x12, 4, 0, 0, 0}, Utf16Le(u"日本ab")})},
        StringCase{String(300, u'x'), Cat({{0x0C, 0x2C, 0x01, 0, 0}, Ascii(std::string(300, 'x'))})},
        // A byte-order mark inside a value is text like any other and is kept.
        StringCase{u"\uFEFFabcdef", Cat({{0x14, 9, 0, 0, 0}, Ascii("\xEF\xBB\xBF" "abcdef")})},
        StringCase{String(255, u'y'), Cat({{0x06, 0xFF}, Ascii(std::string(255, 'y'))})}),
    [](const auto& info) {
      // The stored type the writer must choose, and what kind of text it was given.
      const int type = info.param.Expected.empty() ? -1 : info.param.Expected[0];
      // Builds the test name from the expected type byte, the text length and its index, for
      // example "Short_20Units_0", with -1 and "Other" for an empty expectation.
      const char* kind = type == 0x06 ? "Short" : type == 0x0C ? "Long" : type == 0x12 ? "Wide"
                       : type == 0x14 ? "Utf8" : "Other";
      bool ascii = true;
      // Any unit at or above 0x80 marks the text as non-ASCII in the test name.
      for (char16_t c : info.param.Text) ascii = ascii && c < 0x80;
      return std::string(kind) + "_" + std::to_string(info.param.Text.size()) + "Units" +
             (ascii ? "" : "_NonAscii") + "_" + std::to_string(info.index);
    });

struct IntCase {
  int64_t Value;
  TBytes Expected;
};

class IntegerEncoding : public ::testing::TestWithParam<IntCase> {};

// The writer must pick the narrowest integer type that holds the value, and the reader must widen
// it back to the same int64_t.
TEST_P(IntegerEncoding, SmallestFittingWidth) {
  TBytes out;
  TWriter w(out);
  w.WriteInteger(GetParam().Value);
  EXPECT_EQ(out, GetParam().Expected);
  TReader r(out.data(), out.size());
  EXPECT_EQ(r.ReadInteger(), GetParam().Value);
}

// 127 and -128 fit one byte after type 0x02, 128 needs type 0x03 with two bytes, and 32768 needs
// type 0x04 with four. 2099 is 0x0833, written low byte first as 33 08. 1 << 32 overflows 32 bits
// and takes type 0x13 with eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Widths, IntegerEncoding,
    ::testing::Values(IntCase{2099, {0x03, 0x33, 0x08}}, IntCase{30, {0x02, 0x1E}},
                      IntCase{127, {0x02, 0x7F}}, IntCase{-128, {0x02, 0x80}},
                      IntCase{128, {0x03, 0x80, 0x00}}, IntCase{-32768, {0x03, 0x00, 0x80}},
                      IntCase{32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
                      IntCase{3924, {0x03, 0x54, 0x0F}},
                      IntCase{int64_t{1} << 32, {0x13, 0, 0, 0, 0, 1, 0, 0, 0}}),
    [](const auto& info) {
      const int64_t v = info.param.Value;
      // The byte count includes the type byte, so -128 is named "Minus128_In2Bytes".
      return (v < 0 ? "Minus" + std::to_string(-v) : std::to_string(v)) + "_In" +
             std::to_string(info.param.Expected.size()) + "Bytes";
    });

// The reader has to accept types the writer would not choose here: 0x0C for two ASCII bytes, and
// 0x04 or 0x03 for the value 30, which the writer stores under 0x02.
TEST(StreamValues, ReaderAcceptsEveryStringAndIntegerType) {
  const TBytes input = Cat({{0x06, 2}, Ascii("ab"), {0x0C, 2, 0, 0, 0}, Ascii("cd"),
                            {0x14, 3, 0, 0, 0}, Ascii("\xE6\x97\xA5"), {0x12, 1, 0, 0, 0, 'e', 0},
                            {0x04, 30, 0, 0, 0}, {0x03, 30, 0}, {0x02, 30}});
  TReader r(input.data(), input.size());
  EXPECT_EQ(r.ReadString(), u"ab");
  EXPECT_EQ(r.ReadString(), u"cd");
  // Three UTF-8 bytes after type 0x14 decode to a single UTF-16 unit.
  EXPECT_EQ(r.ReadString(), u"日");
  EXPECT_EQ(r.ReadString(), u"e");
  EXPECT_EQ(r.ReadInteger(), 30);
  EXPECT_EQ(r.ReadInteger(), 30);
  EXPECT_EQ(r.ReadInteger(), 30);
}

TEST(StreamValues, ShortStringInShiftJisIsDecoded) {
  // "日本" in the Japanese ANSI code page, as older streams stored short strings.
  const TBytes input = {0x06, 4, 0x93, 0xFA, 0x96, 0x7B};
  TReader r(input.data(), input.size());
  EXPECT_EQ(r.ReadString(), u"日本");
}

TEST(StreamValues, ByteBlockListSetAndFloat) {
  TBytes out;
  TWriter w(out);
  const TBytes block = {1, 2, 3};
  w.WriteBinary(block);
  w.WriteListBegin();
  w.WriteInteger(0);
  w.WriteListEnd();
  w.WriteSet({"boPrintBtn", "boCloseBtn"});
  w.WriteFloat(1.5);
  w.WriteBoolean(true);
  w.WriteIdent("poPortrait");
  // A byte block is 0x0A, a four-byte length and the raw bytes. A list is 0x01, its values and a
  // closing 0x00. A set is 0x0B, then length-prefixed names ending with a zero byte. WriteFloat
  // puts ten bytes after 0x05. Boolean true is the single byte 0x09, and an identifier is 0x07
  // with a one-byte length.
  const TBytes expected = Cat({{0x0A, 3, 0, 0, 0, 1, 2, 3},
                               {0x01, 0x02, 0x00, 0x00},
                               {0x0B, 10}, Ascii("boPrintBtn"), {10}, Ascii("boCloseBtn"), {0},
                               {0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F},
                               {0x09},
                               {0x07, 10}, Ascii("poPortrait")});
  EXPECT_EQ(out, expected);

  // The reader has to be called in the same order as the writer, because no value says which
  // method wrote it.
  TReader r(out.data(), out.size());
  EXPECT_EQ(r.ReadBinary(), block);
  r.ReadListBegin();
  EXPECT_EQ(r.ReadInteger(), 0);
  r.ReadListEnd();
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"boPrintBtn", "boCloseBtn"}));
  EXPECT_DOUBLE_EQ(r.ReadFloat(), 1.5);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadIdent(), "poPortrait");
}

// A settings component shaped like the printer settings: the layout of its stream is fixed
// byte for byte, end bytes included.
class TTestSettings : public TComponent {
 public:
  using TComponent::TComponent;
  String PrinterName() const { return FPrinterName; }
  void SetPrinterName(const String& v) { FPrinterName = v; }
  TBytes Image;
  // Only PrinterName is a declared property. Left comes from the base class, and the other two
  // values come from DefineProperties.
  void DeclareProperties(TPropertyList& props) override {
    TComponent::DeclareProperties(props);
    props.String("PrinterName", &TTestSettings::PrinterName, &TTestSettings::SetPrinterName);
  }
  // The two defined values are written in this order, DevDataSize first. On reading, DevDataSize
  // is read and thrown away, so Image gets its length only from the ADevData block.
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "DevDataSize", [](TReader& r) { r.ReadInteger(); },
        [this](TWriter& w) { w.WriteInteger(static_cast<int64_t>(Image.size())); }, true);
    Filer.DefineBinaryProperty(
        "ADevData", [this](std::span<const uint8_t> b) { Image.assign(b.begin(), b.end()); },
        [this](TBytes& out) { out = Image; }, true);
  }

 private:
  String FPrinterName;
};

TEST(StreamLayout, SettingsComponentIsWrittenByteForByte) {
  TTestSettings s(nullptr);
  s.SetName(u"Default");
  s.SetPrinterName(u"EPSON EP-808A Series");
  s.SetDesignLeft(16);
  s.Image = {0xAA, 0xBB};
  // The stream carries this registered name after the signature, not the C++ type name.
  RegisterClass<TTestSettings>("TvxSetPrinter");
  // Each property is a length-prefixed name followed by a typed value. The first trailing zero
  // ends the property list and the second ends the empty child list. DesignTop is 0 and does not
  // appear.
  const TBytes expected =
      Cat({Ascii("TPF0"), {13}, Ascii("TvxSetPrinter"), {7}, Ascii("Default"),
           {11}, Ascii("PrinterName"), {0x06, 20}, Ascii("EPSON EP-808A Series"),
           {4}, Ascii("Left"), {0x02, 16},
           {11}, Ascii("DevDataSize"), {0x02, 2},
           {8}, Ascii("ADevData"), {0x0A, 2, 0, 0, 0, 0xAA, 0xBB},
           {0x00, 0x00}});
  EXPECT_EQ(WriteComponentToBytes(s), expected);

  TTestSettings back(nullptr);
  ReadComponentFromBytes(expected, back);
  EXPECT_EQ(back.Name(), u"Default");
  EXPECT_EQ(back.PrinterName(), u"EPSON EP-808A Series");
  EXPECT_EQ(back.DesignLeft(), 16);
  // Top was not in the stream and stays at its default of 0.
  EXPECT_EQ(back.DesignTop(), 0);
  EXPECT_EQ(back.Image, (TBytes{0xAA, 0xBB}));
}

}  // namespace
