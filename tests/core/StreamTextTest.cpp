// The text form: lossless both ways, readable, and strict about malformed text.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/StreamText.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// Narrows each int to a byte, so the cases below can be written as plain number lists.
TBytes Raw(std::initializer_list<int> bytes) {
  TBytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}
void Append(TBytes& out, const TBytes& more) { out.insert(out.end(), more.begin(), more.end()); }
void Append(TBytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
// Writes a property name with a one-byte length prefix, as the binary stream stores names.
void Prop(TBytes& out, const std::string& name) {
  out.push_back(static_cast<uint8_t>(name.size()));
  Append(out, name);
}

TEST(StreamText, ComponentTreeRoundTripsExactly) {
  auto form = MakeTestForm();
  const TBytes bytes = WriteComponentToBytes(*form);
  // The whole test form must come back byte for byte after the trip through text.
  const std::string text = ComponentStreamToText(bytes);
  EXPECT_EQ(ComponentTextToStream(text), bytes) << text;
}

// Every encoding a writer would not choose itself must survive the trip too.
TEST(StreamText, NonCanonicalEncodingsRoundTripExactly) {
  TBytes b;
  Append(b, std::string("TPF0"));
  b.push_back(0xF2);  // filer flags with a child position
  Append(b, Raw({0x02, 3}));
  Append(b, Raw({4, 'T', 'C', 'l', 's', 0}));  // empty component name
  // Each property below holds an encoding the writer itself would not produce. The text form must
  // carry it back byte for byte, whatever the bytes decode to.
  Prop(b, "I16"), Append(b, Raw({0x03, 5, 0}));
  Prop(b, "I32"), Append(b, Raw({0x04, 0xFF, 0xFF, 0xFF, 0xFF}));
  Prop(b, "I64"), Append(b, Raw({0x13, 1, 0, 0, 0, 0, 0, 0, 0}));
  Prop(b, "SjisShort"), Append(b, Raw({0x06, 4, 0x93, 0xFA, 0x96, 0x7B}));
  Prop(b, "LongShort"), Append(b, Raw({0x0C, 2, 0, 0, 0, 'o', 'k'}));
  Prop(b, "Utf8Ascii"), Append(b, Raw({0x14, 3, 0, 0, 0, 'a', '\'', 'b'}));
  Prop(b, "Utf8Bad"), Append(b, Raw({0x14, 2, 0, 0, 0, 0xC3, 'x'}));
  Prop(b, "WideAscii"), Append(b, Raw({0x12, 2, 0, 0, 0, 'h', 0, 'i', 0}));
  Prop(b, "WideLone"), Append(b, Raw({0x12, 2, 0, 0, 0, 0x00, 0xD8, 0x0D, 0}));
  Prop(b, "Bom"), Append(b, Raw({0x12, 3, 0, 0, 0, 0, 0, 0xFF, 0xFE, 'a', 0}));
  Prop(b, "Controls"), Append(b, Raw({0x06, 4, 'a', 13, 10, 'b'}));
  Prop(b, "Single"), Append(b, Raw({0x0F, 0, 0, 0xC0, 0x3F}));
  Prop(b, "Double"), Append(b, Raw({0x15, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}));
  Prop(b, "ExtNaN"), Append(b, Raw({0x05, 1, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}));
  Prop(b, "ExtTenth"), Append(b, Raw({0x05, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}));
  Prop(b, "Ident"), Append(b, Raw({0x07, 4, 'a', ' ', 'b', '.'}));
  // These must round trip even though the text form uses the same word to close an object.
  Prop(b, "Keyword"), Append(b, Raw({0x07, 3, 'e', 'n', 'd'}));
  Prop(b, "Set"), Append(b, Raw({0x0B, 2, 'x', 'y', 1, '1', 0}));
  Prop(b, "Nil"), Append(b, Raw({0x0D}));
  Prop(b, "Empty"), Append(b, Raw({0x01, 0x00}));
  Prop(b, "Nested"), Append(b, Raw({0x01, 0x01, 0x08, 0x09, 0x00, 0x0A, 0, 0, 0, 0, 0x00}));
  Prop(b, "Coll"), Append(b, Raw({0x0E, 0x02, 7, 0x01, 1, 'W', 0x02, 1, 0x00, 0x01, 0x00, 0x00}));
  Prop(b, "end"), Append(b, Raw({0x09}));
  b.push_back(0x00);
  Append(b, Raw({1, 'C', 1, 'x', 0, 0}));  // a child
  b.push_back(0x00);
  // Bytes after the closing zero are not part of the component but must still be kept.
  Append(b, Raw({0xDE, 0xAD}));  // bytes after the stream
  const std::string text = ComponentStreamToText(b);
  EXPECT_EQ(ComponentTextToStream(text), b) << text;
}

TEST(StreamText, ReadableForm) {
  TBytes b;
  Append(b, std::string("TPF0"));
  Append(b, Raw({13})), Append(b, std::string("TvxSetPrinter"));
  Append(b, Raw({7})), Append(b, std::string("Default"));
  Prop(b, "PrinterName"), Append(b, Raw({0x06, 5})), Append(b, std::string("EPSON"));
  Prop(b, "DevDataSize"), Append(b, Raw({0x03, 0x54, 0x0F}));
  Prop(b, "ADevData"), Append(b, Raw({0x0A, 2, 0, 0, 0, 0x0A, 0x1B}));
  Prop(b, "DesignValue"), Append(b, Raw({0x01, 0x06, 1, 'E', 0x02, 0, 0x12, 0, 0, 0, 0, 0x00}));
  Append(b, Raw({0, 0}));
  // The shortest integer type, 0x03 54 0F, reads as 0x0F54 = 3924. A byte block is shown as hex in
  // braces. A list is shown in parentheses with one value per line, and the closing parenthesis
  // follows the last value. An empty wide string is shown as ''.
  EXPECT_EQ(ComponentStreamToText(b),
            "object Default: TvxSetPrinter\n"
            "  PrinterName = 'EPSON'\n"
            "  DevDataSize = 3924\n"
            "  ADevData = {0A1B}\n"
            "  DesignValue = (\n"
            "    'E'\n"
            "    0\n"
            "    '')\n"
            "end\n");
}

struct TextValueCase {
  const char* Text;
  TBytes Value;
};

class TextValue : public ::testing::TestWithParam<TextValueCase> {};

TEST_P(TextValue, EncodesLikeTheWriter) {
  std::string text = std::string("object A: B\n  V = ") + GetParam().Text + "\nend\n";
  // The bytes of "object A: B" with the single property V: class B, name A, then the
  // length-prefixed property name. The value and two zero bytes follow.
  TBytes expected = {'T', 'P', 'F', '0', 1, 'B', 1, 'A', 1, 'V'};
  Append(expected, GetParam().Value);
  Append(expected, Raw({0, 0}));
  EXPECT_EQ(ComponentTextToStream(text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TextValue,
    ::testing::Values(
        TextValueCase{"'EPSON EP-808A Series'",
                      [] { TBytes v = Raw({0x06, 20}); Append(v, std::string("EPSON EP-808A Series")); return v; }()},
        TextValueCase{"'自動給紙選択'", Raw({0x12, 6, 0, 0, 0, 0xEA, 0x81, 0xD5, 0x52, 0x66, 0x7D,
                                               0x19, 0x7D, 0x78, 0x90, 0x9E, 0x62})},
        TextValueCase{"''", Raw({0x12, 0, 0, 0, 0})},
        TextValueCase{"2099", Raw({0x03, 0x33, 0x08})},
        TextValueCase{"30", Raw({0x02, 0x1E})},
        TextValueCase{"30:i32", Raw({0x04, 0x1E, 0, 0, 0})},
        TextValueCase{"'it''s'#13#10", Raw({0x06, 6, 'i', 't', '\'', 's', 13, 10})},
        TextValueCase{"{ 0A 1b\n 2C }", Raw({0x0A, 3, 0, 0, 0, 0x0A, 0x1B, 0x2C})},
        TextValueCase{"vxQueryPrev1.Default", [] { TBytes v = Raw({0x07, 20}); Append(v, std::string("vxQueryPrev1.Default")); return v; }()},
        TextValueCase{"[]", Raw({0x0B, 0})},
        TextValueCase{"1.5", Raw({0x05, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})}),
    [](const auto& info) { return IndexedCaseName(info.param.Text, info.index); });

class BadText : public ::testing::TestWithParam<const char*> {};

TEST_P(BadText, RaisesReadError) {
  EXPECT_THROW(ComponentTextToStream(GetParam()), EReadError);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadText,
    ::testing::Values("", "object A: B\n", "object A B\nend\n", "object A: B\n  V = 'open\nend\n",
                      "object A: B\n  V = 300:i8\nend\n", "object A: B\n  V = {ABC}\nend\n",
                      "object A: B\n  V = s#300\nend\n", "object A: B\n  V = ?\nend\n",
                      "object A: B\nend\nextra", "object A: B\n  V = (1 2\nend\n",
                      // A collection item's index must be an integer.
                      "object A: B\n  V = <\n    item [3e]\n    end>\nend\n",
                      "object A: B\n  V = <\n    item [1.5:f64]\n    end>\nend\n"),
    [](const auto& info) { return IndexedCaseName(info.param, info.index); });

TEST(StreamText, DeepNestingIsRefused) {
  // 1000 nested parentheses in text, and 1000 list openings in binary, must both be refused.
  std::string text = "object A: B\n  V = " + std::string(1000, '(') + std::string(1000, ')') + "\nend\n";
  EXPECT_THROW(ComponentTextToStream(text), EReadError);
  TBytes b = {'T', 'P', 'F', '0', 1, 'B', 1, 'A', 1, 'V'};
  b.insert(b.end(), 1000, 0x01);
  // 1002 zero bytes close the 1000 lists, then end the property list and then the child list.
  b.insert(b.end(), 1002, 0x00);
  EXPECT_THROW(ComponentStreamToText(b), EReadError);
}

}  // namespace
