// The stored forms of the four programs: the text in the repository converts to the binary
// stream and back to the same bytes, reads into the program's form with the documented
// settings, and carries the shared printer data with its device-mode image.
#include <QFile>
#include <gtest/gtest.h>

#include "DrabbetUnit.h"
#include "MunzelUnit.h"
#include "QuorvikUnit.h"
#include "TessivarUnit.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/print/DevMode.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// Pairs a program name, which picks both the repository folder and the test name, with the
// stored-form text compiled into that program.
struct TFormCase {
  const char* Name;
  std::string_view Stored;
};

// Each entry yields one instance of every StoredFormTest case below.
const TFormCase kForms[] = {
    {"Quorvik", QuorvikUnit::kStoredForm},
    {"Tessivar", TessivarUnit::kStoredForm},
    {"Drabbet", DrabbetUnit::kStoredForm},
    {"Munzel", MunzelUnit::kStoredForm},
};

std::string RepositoryText(const char* name) {
  // The name is used twice, so "Quorvik" reads demos/Quorvik/QuorvikUnit.txt under the source
  // directory.
  QFile f(QString("%1/demos/%2/%2Unit.txt").arg(VX_SOURCE_DIR, name));
  // An unreadable file gives an empty string, which the round-trip test then reports as a form
  // missing from the repository.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

}  // namespace

class StoredFormTest : public ::testing::TestWithParam<TFormCase> {};

TEST_P(StoredFormTest, TextToBinaryToTextGivesTheSameBytes) {
  const std::string text = RepositoryText(GetParam().Name);
  ASSERT_FALSE(text.empty()) << "the stored form of " << GetParam().Name << " is in the repository";
  // The compiled-in text must match the repository file byte for byte before the conversion itself
  // is checked.
  EXPECT_EQ(GetParam().Stored, text) << "the program compiles in the repository's text";
  const TBytes binary = ComponentTextToStream(text);
  EXPECT_EQ(ComponentStreamToText(binary), text);
}

TEST_P(StoredFormTest, PrinterDataHoldsTheDesignedPrinterAndItsDeviceMode) {
  // The report's extra values, read straight from the stream.
  const TBytes form = ComponentTextToStream(GetParam().Stored);
  // ExpandNested makes the nested PrinterData stream appear as hex between braces, which the steps
  // below pull out.
  const std::string text = ComponentStreamToText(form, /*ExpandNested=*/true);
  EXPECT_NE(text.find("object Default: TvxSetPrinter"), std::string::npos);
  EXPECT_NE(text.find("PrinterName = 'EPSON EP-808A Series'"), std::string::npos);
  EXPECT_NE(text.find("DevDataSize = 3924"), std::string::npos);
  // The device mode itself, from the nested stream's text.
  const size_t at = text.find("PrinterData = {");
  ASSERT_NE(at, std::string::npos);
  const size_t end = text.find('}', at);
  std::string hex;
  // The offset 15 is the length of "PrinterData = {"; isxdigit drops the spaces and line breaks
  // between the hex digits.
  for (char c : text.substr(at + 15, end - at - 15))
    if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
  TBytes nested;
  // Two digits make one byte, so "0A1F" gives 0x0A then 0x1F; an odd trailing digit is ignored by
  // the i + 1 bound.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) nested.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The decoded bytes are themselves a component stream, read back to text to reach ADevData.
  const std::string settings = ComponentStreamToText(nested);
  const size_t dm = settings.find("ADevData = {");
  ASSERT_NE(dm, std::string::npos);
  std::string dmHex;
  // Same extraction as for PrinterData, with 12 the length of "ADevData = {".
  for (char c : settings.substr(dm + 12, settings.find('}', dm) - dm - 12))
    if (std::isxdigit(static_cast<unsigned char>(c))) dmHex += c;
  std::vector<uint8_t> image;
  for (size_t i = 0; i + 1 < dmHex.size(); i += 2) image.push_back(std::stoi(dmHex.substr(i, 2), nullptr, 16));
  ASSERT_EQ(image.size(), 3924u);
  const TDevModeView v(image);
  EXPECT_TRUE(v.Valid()) << v.Problem();
  EXPECT_EQ(v.DmSize(), 220);
  EXPECT_EQ(v.DriverExtra(), 3704);
  EXPECT_EQ(ToUtf8(v.DeviceName()), "EPSON EP-808A Series");
  EXPECT_EQ(v.PaperSize(), 9);
  EXPECT_EQ(v.Orientation(), 1) << "portrait";
  EXPECT_EQ(v.Copies(), 1);
  EXPECT_EQ(v.DefaultSource(), 7) << "automatic selection";
  EXPECT_EQ(v.Color(), 2) << "colour";
  EXPECT_EQ(v.Duplex(), 1) << "simplex";
  EXPECT_EQ(v.Collate(), 0);
  // The match includes the exact line breaks and four-space indentation, so a change in the text
  // layout also fails here.
  EXPECT_NE(settings.find("DesignValue = (\n    'EPSON EP-808A Series'\n    0\n    ''\n    9\n    7\n    0)"),
            std::string::npos)
      << settings.substr(settings.find("DesignValue"));
}

// Each instance is named after its program rather than its index.
INSTANTIATE_TEST_SUITE_P(Programs, StoredFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.Name); });
