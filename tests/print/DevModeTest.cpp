/*
 * Checks the byte layout of the device-mode image that TDevModeEdit writes and TDevModeView reads.
 * Each 16-bit setter must land little-endian at its own offset. NewDevModeImage must fill in the
 * header words and append the driver-private part. Reads must sign-extend except where an accessor
 * is unsigned, and malformed blocks must be recognised without reading past their end.
 * TDriverPrivate must round-trip its options and refuse bytes it did not write.
 */
#include <gtest/gtest.h>
#include "platform/print/DevMode.h"

namespace {

// Pairs the offset a field must occupy with a setter that writes it. The lambdas capture nothing,
// so they convert to the plain function pointer.
struct FieldCase {
  size_t offset;
  void (*set)(TDevModeEdit&, int16_t);
};

// Each setter must land little-endian at the record's documented offset and nowhere else.
TEST(DevModeLayout, FieldsSitAtTheirOffsets) {
  const FieldCase cases[] = {
      {76, [](TDevModeEdit& e, int16_t v) { e.SetOrientation(v); }},
      {78, [](TDevModeEdit& e, int16_t v) { e.SetPaperSize(v); }},
      {80, [](TDevModeEdit& e, int16_t v) { e.SetPaperLength(v); }},
      {82, [](TDevModeEdit& e, int16_t v) { e.SetPaperWidth(v); }},
      {84, [](TDevModeEdit& e, int16_t v) { e.SetScale(v); }},
      {86, [](TDevModeEdit& e, int16_t v) { e.SetCopies(v); }},
      {88, [](TDevModeEdit& e, int16_t v) { e.SetDefaultSource(v); }},
      {90, [](TDevModeEdit& e, int16_t v) { e.SetPrintQuality(v); }},
      {92, [](TDevModeEdit& e, int16_t v) { e.SetColor(v); }},
      {94, [](TDevModeEdit& e, int16_t v) { e.SetDuplex(v); }},
      {96, [](TDevModeEdit& e, int16_t v) { e.SetYResolution(v); }},
      {98, [](TDevModeEdit& e, int16_t v) { e.SetTTOption(v); }},
      {100, [](TDevModeEdit& e, int16_t v) { e.SetCollate(v); }},
  };
  for (const auto& c : cases) {
    // A fresh all-zero 220-byte image for each case, so a stray byte written by one setter cannot
    // be hidden by another case's write.
    std::vector<uint8_t> img(220, 0);
    TDevModeEdit e(img);
    // 0x1234 has two different bytes, so the order shows: 0x34 must sit at the offset and 0x12 at
    // the next byte.
    c.set(e, static_cast<int16_t>(0x1234));
    for (size_t i = 0; i < img.size(); ++i) {
      uint8_t expected = i == c.offset ? 0x34 : i == c.offset + 1 ? 0x12 : 0;
      ASSERT_EQ(img[i], expected) << "field at " << c.offset << ", byte " << i;
    }
  }
}

TEST(DevModeLayout, HeaderNamesAndFieldsWord) {
  // The image is the 220-byte public part followed by TDriverPrivate::kSize bytes, whose first
  // four bytes are "VXDP". The device name starts at byte 0 as UTF-16 little-endian, so 'L' is
  // followed by 0.
  std::vector<uint8_t> img = NewDevModeImage(u"LASER 5", 0x0302);
  ASSERT_EQ(img.size(), 220u + TDriverPrivate::kSize);
  EXPECT_EQ(img[0], 'L');
  EXPECT_EQ(img[1], 0);
  EXPECT_EQ(img[64] | img[65] << 8, 0x0401);  // dmSpecVersion
  EXPECT_EQ(img[66] | img[67] << 8, 0x0302);  // dmDriverVersion
  EXPECT_EQ(img[68] | img[69] << 8, 220);     // dmSize
  EXPECT_EQ(img[70] | img[71] << 8, static_cast<int>(TDriverPrivate::kSize));
  EXPECT_EQ(std::string(img.begin() + 220, img.begin() + 224), "VXDP");

  TDevModeEdit e(img);
  // The fields word is 32-bit little-endian at offset 72: DM_ORIENTATION sets bit 0 of byte 72.
  e.SetFields(DM_FORMNAME | DM_ORIENTATION);
  EXPECT_EQ(img[72], 0x01);
  EXPECT_EQ(img[74], 0x01);  // 0x10000 in the third byte
  // The form name is UTF-16 little-endian from offset 102, so the first character's code unit
  // reads back from bytes 102 and 103.
  e.SetFormName(u"はがき");
  EXPECT_EQ(img[102] | img[103] << 8, 0x306F);
  EXPECT_EQ(e.FormName(), u"はがき");
  // A name longer than the field keeps its terminator.
  e.SetDeviceName(String(40, u'x'));
  EXPECT_EQ(e.DeviceName().size(), 31u);
  EXPECT_EQ(img[62] | img[63] << 8, 0);
}

TEST(DevModeLayout, ReadsSignExtendExceptUnsignedAccessors) {
  std::vector<uint8_t> img(220, 0);
  TDevModeEdit e(img);
  // The same 0xFFFF word reads as -1 through the signed PaperSize accessor and as 65535 through
  // the unsigned DriverVersion accessor.
  e.SetU16(devmode::kPaperSize, 0xFFFF);
  e.SetU16(devmode::kDriverVersion, 0xFFFF);
  EXPECT_EQ(e.PaperSize(), -1);
  EXPECT_EQ(e.DriverVersion(), 0xFFFF);
}

TEST(DevModeValidity, MalformedBlocksAreRecognised) {
  std::vector<uint8_t> good = NewDevModeImage(u"P", 1);
  EXPECT_TRUE(TDevModeView(good).Valid());

  // A 100-byte block is shorter than the 220-byte public part.
  std::vector<uint8_t> shortBlock(good.begin(), good.begin() + 100);
  EXPECT_FALSE(TDevModeView(shortBlock).Valid());

  // Dropping the last byte leaves fewer bytes than dmSize plus dmDriverExtra promise, and
  // Problem() names the field at fault.
  std::vector<uint8_t> truncatedExtra(good.begin(), good.end() - 1);
  EXPECT_NE(TDevModeView(truncatedExtra).Problem().find("dmDriverExtra"), std::string::npos);

  std::vector<uint8_t> hugeSize = good;
  // A dmSize of 5000 points past the block's end: it makes the block invalid, and DriverPart()
  // returns empty instead of slicing out of range.
  TDevModeEdit(hugeSize).SetU16(devmode::kSize, 5000);
  EXPECT_FALSE(TDevModeView(hugeSize).Valid());
  EXPECT_TRUE(TDevModeView(hugeSize).DriverPart().empty());

  // Reads past the end of a short block give 0 instead of touching memory beyond it.
  EXPECT_EQ(TDevModeView(shortBlock).Collate(), 0);
}

// Encode always yields exactly kSize bytes. The key with a newline is left out, so three options
// come back as two.
TEST(DriverPrivatePart, RoundTripsAndRejectsForeignBytes) {
  TDriverPrivate p;
  p.Options = {{"PageSize", "A4"}, {"MediaType", "Glossy"}, {"bad\nkey", "x"}};
  std::vector<uint8_t> bytes = p.Encode();
  ASSERT_EQ(bytes.size(), TDriverPrivate::kSize);
  auto back = TDriverPrivate::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Options.size(), 2u);
  EXPECT_EQ(back->Options["MediaType"], "Glossy");

  std::vector<uint8_t> foreign(3704, 0xAB);
  EXPECT_FALSE(TDriverPrivate::Decode(foreign.data(), foreign.size()));
  // Bytes 8 and 9 hold the payload length; 0xFFFF there claims more than the part holds, so Decode
  // refuses it.
  bytes[8] = 0xFF;  // payload length beyond the part
  bytes[9] = 0xFF;
  EXPECT_FALSE(TDriverPrivate::Decode(bytes.data(), bytes.size()));
}

}  // namespace
