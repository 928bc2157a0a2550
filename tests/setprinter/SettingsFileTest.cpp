// The settings file: its exact bytes, round trips on the same and on another machine, and
// files whose image cannot be trusted.
#include <QFile>

#include "SetPrinterFixture.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/ui/PropertiesDialog.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDialog>

using namespace vx;

namespace {

// Builds the expected stream record by record.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& Raw(std::initializer_list<uint8_t> b) { v.insert(v.end(), b); return *this; }
  Bytes& Short(const std::string& s) {  // length byte + ASCII
    v.push_back(static_cast<uint8_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& U32(uint32_t n) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(n >> (8 * i)));
    return *this;
  }
  Bytes& Int(int n) {  // the smallest integer type
    if (n >= -128 && n <= 127) return Raw({0x02, static_cast<uint8_t>(n)});
    if (n >= -32768 && n <= 32767)
      return Raw({0x03, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    Raw({0x04});
    return U32(static_cast<uint32_t>(n));
  }
};

std::vector<uint8_t> FileBytes(const String& path) { return ReadFileBytes(path); }

class SettingsFileTest : public SetPrinterTest {
 protected:
  // A component on Laser with settings that differ from the driver's defaults everywhere,
  // including an option that lives only in the driver-private part.
  void SetUpLaser() {
    TMemoryPrinter& p = Add(u"Laser Jet 9");
    p.Caps.Options = {{"MediaType", u"Media", {{"Plain", u"Plain"}, {"Glossy", u"Glossy"}}, "Plain"}};
  }
  std::unique_ptr<TvxSetPrinter> Configured() {
    auto sp = std::make_unique<TvxSetPrinter>(nullptr);
    sp->SetName(u"Default");
    sp->SetPrinterName(u"Laser Jet 9");
    EXPECT_TRUE(sp->SetOrientation(poLandscape));
    EXPECT_TRUE(sp->SetPaperNumber(DMPAPER_A3));
    sp->SetBinNumber(DMBIN_LOWER);
    // The private option is set the way a user does it: in the driver's own dialog.
    TScriptedDialogHandler handler;
    handler.OnDialog = [](QDialog& d) {
      auto* media = d.findChild<QComboBox*>(QStringLiteral("option:MediaType"));
      ASSERT_NE(media, nullptr);
      media->setCurrentIndex(media->findData(QStringLiteral("Glossy")));
    };
    TDialogHandlerScope scope(handler);
    EXPECT_TRUE(sp->ShowDialog());
    return sp;
  }
  static std::string MediaOf(const std::vector<uint8_t>& image) {
    TDevModeView dm(image);
    auto priv = TDriverPrivate::Decode(image.data() + dm.DmSize(), dm.DriverExtra());
    return priv && priv->Options.count("MediaType") ? priv->Options.at("MediaType") : "";
  }
};

TEST_F(SettingsFileTest, FileHasTheDocumentedLayout) {
  SetUpLaser();
  auto sp = Configured();
  const String file = TempFile("laser.prn");
  ASSERT_TRUE(sp->SaveToFile(file));

  const std::vector<uint8_t>& image = sp->Settings();
  ASSERT_GT(image.size(), 255u);
  Bytes expected;
  expected.Raw({'T', 'P', 'F', '0'}).Short("TvxSetPrinter").Short("Default");
  expected.Short("PrinterName").Raw({0x06}).Short("Laser Jet 9");
  expected.Short("DevDataSize").Int(static_cast<int>(image.size()));
  expected.Short("ADevData").Raw({0x0A}).U32(static_cast<uint32_t>(image.size()));
  expected.v.insert(expected.v.end(), image.begin(), image.end());
  expected.Short("DesignValue").Raw({0x01, 0x06}).Short("Laser Jet 9");
  expected.Int(1);                           // landscape
  expected.Raw({0x12, 0, 0, 0, 0});          // no paper name
  expected.Int(DMPAPER_A3).Int(DMBIN_LOWER).Int(0);  // paper, source, driver version 0
  expected.Raw({0x00});                      // end of the list
  expected.Raw({0x00, 0x00});                // end of properties, no children
  EXPECT_EQ(FileBytes(file), expected.v);

  // Tag and the designer position come first when set.
  sp->SetTag(5);
  sp->SetDesignLeft(300);
  ASSERT_TRUE(sp->SaveToFile(file));
  Bytes head;
  head.Raw({'T', 'P', 'F', '0'}).Short("TvxSetPrinter").Short("Default");
  head.Short("Tag").Int(5).Short("PrinterName").Raw({0x06}).Short("Laser Jet 9");
  head.Short("Left").Int(300).Short("DevDataSize");
  const std::vector<uint8_t> withTag = FileBytes(file);
  ASSERT_GE(withTag.size(), head.v.size());
  EXPECT_TRUE(std::equal(head.v.begin(), head.v.end(), withTag.begin()));

  // The text form names every record and converts back to the same bytes.
  const std::string text = ComponentStreamToText(withTag);
  for (const char* name : {"TvxSetPrinter", "Default", "PrinterName", "DevDataSize", "ADevData",
                           "DesignValue"})
    EXPECT_NE(text.find(name), std::string::npos) << name;
  EXPECT_EQ(ComponentTextToStream(text), withTag);
}

TEST_F(SettingsFileTest, SameMachineRestoresEverySettingIncludingDriverPrivateOnes) {
  SetUpLaser();
  const String file = TempFile("laser.prn");
  std::vector<uint8_t> saved;
  {
    auto sp = Configured();
    ASSERT_EQ(MediaOf(sp->Settings()), "Glossy");
    saved = sp->Settings();
    ASSERT_TRUE(sp->SaveToFile(file));
  }
  ResetPrinter();
  TvxSetPrinter loaded(nullptr);
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.Name(), u"Default");
  EXPECT_EQ(loaded.PrinterName(), u"Laser Jet 9");
  EXPECT_EQ(loaded.Settings(), saved);
  EXPECT_EQ(LiveDevMode(), saved) << "the printer object carries the whole image";
  EXPECT_EQ(loaded.Orientation(), poLandscape);
  EXPECT_EQ(loaded.BinNumber(), DMBIN_LOWER);
}

TEST_F(SettingsFileTest, AnotherMachineGetsOrientationPaperAndSourceOnly) {
  SetUpLaser();
  const String file = TempFile("laser.prn");
  ASSERT_TRUE(Configured()->SaveToFile(file));

  Backend().RemovePrinter(u"Laser Jet 9");
  TMemoryPrinter& other = Add(u"Inkjet");
  other.Caps.Options = {{"MediaType", u"Media", {{"Plain", u"Plain"}, {"Glossy", u"Glossy"}}, "Plain"}};
  ResetPrinter();
  TvxSetPrinter loaded(nullptr);
  int changes = 0;
  loaded.OnPrinterChange = [&](TObject*) { ++changes; };
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.PrinterName(), u"Inkjet");
  EXPECT_EQ(loaded.dsPrinterName(), u"Inkjet");
  EXPECT_EQ(loaded.Orientation(), poLandscape);
  EXPECT_EQ(loaded.PaperNumber(), DMPAPER_A3);
  EXPECT_EQ(loaded.BinNumber(), DMBIN_LOWER);
  EXPECT_EQ(MediaOf(loaded.Settings()), "Plain");
  EXPECT_EQ(changes, 0) << "loading is not a printer change";
}

// "DevDataSize" disagreeing with the block: the block is not trusted, the printer stays on
// its driver's defaults and the load still succeeds.
TEST_F(SettingsFileTest, ImageOfTheWrongSizeIsNotUsed) {
  SetUpLaser();
  const String file = TempFile("laser.prn");
  auto sp = Configured();
  ASSERT_TRUE(sp->SaveToFile(file));
  std::vector<uint8_t> bytes = FileBytes(file);
  const std::string key = "\x0b" "DevDataSize";
  auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
  ASSERT_NE(at, bytes.end());
  at += static_cast<long>(key.size());
  ASSERT_EQ(*at, 0x03);
  const int declared = at[1] | (at[2] << 8);
  at[1] = static_cast<uint8_t>(declared + 1);
  at[2] = static_cast<uint8_t>((declared + 1) >> 8);
  WriteFileBytes(file, bytes);

  ResetPrinter();
  TvxSetPrinter loaded(nullptr);
  ASSERT_TRUE(loaded.LoadFromFile(file));
  EXPECT_EQ(loaded.PrinterName(), u"Laser Jet 9");
  EXPECT_EQ(loaded.Orientation(), poPortrait);
  EXPECT_EQ(loaded.PaperNumber(), DMPAPER_A4);
  EXPECT_EQ(MediaOf(loaded.Settings()), "Plain");
}

TEST_F(SettingsFileTest, MissingOrBrokenFiles) {
  SetUpLaser();
  auto sp = Configured();
  const std::vector<uint8_t> before = sp->Settings();
  EXPECT_FALSE(sp->LoadFromFile(TempFile("missing.prn")));
  EXPECT_EQ(sp->Settings(), before);
  EXPECT_EQ(sp->Name(), u"Default");
  EXPECT_THROW(sp->SaveToFile(TempFile("no-such-dir/x.prn")), EFCreateError);

  const String broken = TempFile("broken.prn");
  std::vector<uint8_t> bytes = WriteComponentToBytes(*sp);
  bytes.resize(bytes.size() - 40);  // cut inside "DesignValue"
  WriteFileBytes(broken, bytes);
  EXPECT_FALSE(sp->LoadFromFile(broken));

  // A corrupt "DesignValue" list is ignored; the rest of the file loads.
  Bytes odd;
  odd.Raw({'T', 'P', 'F', '0'}).Short("TvxSetPrinter").Short("Other");
  odd.Short("PrinterName").Raw({0x06}).Short("Laser Jet 9");
  odd.Short("DevDataSize").Int(0).Short("ADevData").Raw({0x0A}).U32(0);
  odd.Short("DesignValue").Raw({0x01, 0x08}).Int(9).Raw({0x00});  // a Boolean where a name belongs
  odd.Raw({0x00, 0x00});
  WriteFileBytes(broken, odd.v);
  EXPECT_TRUE(sp->LoadFromFile(broken));
  EXPECT_EQ(sp->Name(), u"Other");
  EXPECT_EQ(sp->PrinterName(), u"Laser Jet 9");
}

// The engine embeds the component's stream in its stored form; loading it into an existing
// component applies the stored settings just as a file does.
TEST_F(SettingsFileTest, EmbeddedStreamLoadsIntoAnExistingComponent) {
  SetUpLaser();
  const TBytes stream = WriteComponentToBytes(*Configured());
  TComponent owner(nullptr);
  auto* target = new TvxSetPrinter(&owner);
  target->SetName(u"Default");
  ReadComponentFromBytes(stream, *target);
  EXPECT_EQ(target->PrinterName(), u"Laser Jet 9");
  EXPECT_EQ(target->PaperNumber(), DMPAPER_A3);
  EXPECT_EQ(MediaOf(target->Settings()), "Glossy");
}

}  // namespace
