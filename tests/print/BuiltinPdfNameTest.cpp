// File names of the built-in PDF printer: characters that are invisible yet change how the
// rest of the name displays are dropped, so a file cannot show as something it is not
// ("invoice\u202Efdp.exe" would read as "invoiceexe.pdf").
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/print/BuiltinPdfPrinter.h"

using namespace vx;

namespace {

struct THiddenCase {
  const char* Name;  // the test's name
  String Title;
  std::string Expected;
};

// Shown by the test listing instead of the case's bytes.
void PrintTo(const THiddenCase& c, std::ostream* os) { *os << c.Name; }

class PdfFileNameHidden : public ::testing::TestWithParam<THiddenCase> {};

TEST_P(PdfFileNameHidden, IsDropped) {
  const THiddenCase& c = GetParam();
  EXPECT_EQ(PdfFileName(c.Title), c.Expected) << "title case " << c.Name;
}

// Each control stands between "ab" and "cd"; the name keeps only the visible letters.
THiddenCase Between(const char* name, char16_t control) {
  return {name, String(u"ab") + control + u"cd", "abcd.pdf"};
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PdfFileNameHidden,
    ::testing::Values(
        Between("LeftToRightEmbedding", 0x202A), Between("RightToLeftEmbedding", 0x202B),
        Between("PopDirectionalFormatting", 0x202C), Between("LeftToRightOverride", 0x202D),
        Between("RightToLeftOverride", 0x202E), Between("LeftToRightIsolate", 0x2066),
        Between("RightToLeftIsolate", 0x2067), Between("FirstStrongIsolate", 0x2068),
        Between("PopDirectionalIsolate", 0x2069), Between("LeftToRightMark", 0x200E),
        Between("RightToLeftMark", 0x200F), Between("ArabicLetterMark", 0x061C),
        Between("LineSeparator", 0x2028), Between("ParagraphSeparator", 0x2029),
        Between("NextLineC1Control", 0x0085),
        THiddenCase{"OverrideDisguisingTheExtension", u"invoice\u202Efdp.exe", "invoicefdp.exe.pdf"},
        THiddenCase{"OnlyControlsLeaveTheDefaultName", u"\u202E\u2066\u2028", "document.pdf"},
        THiddenCase{"ControlBeforeLeadingDotStillTrimmed", u"\u200F.hidden", "hidden.pdf"}),
    [](const ::testing::TestParamInfo<THiddenCase>& info) { return std::string(info.param.Name); });

// Characters next to the controls stay: joiners, Arabic and Hebrew letters, Japanese text.
TEST(PdfFileNameVisible, KeepsOrdinaryCharactersAroundTheControls) {
  EXPECT_EQ(PdfFileName(u"\u05D0\u05D1 \u0627\u0644"), "\u05D0\u05D1 \u0627\u0644.pdf");
  EXPECT_EQ(PdfFileName(u"月次\u200D報告"), "月次\u200D報告.pdf");
  EXPECT_EQ(PdfFileName(u"Ürün (1)"), "Ürün (1).pdf");
}

}  // namespace
