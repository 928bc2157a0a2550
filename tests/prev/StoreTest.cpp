// Stored design values of paper and printer, through the component stream.
#include "PrevFixture.h"
#include "platform/core/Streams.h"

#include <functional>

using namespace vx;

namespace {

// A report component as a form stores it: the engine with its report properties published.
class TStoredPrev : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  void DeclareProperties(TPropertyList& props) override {
    TCustomvxPrev::DeclareProperties(props);
    DeclareReportProperties(props);
  }
};

// A stored engine whose only value is a "DesignPaperValue" list with the given values.
TBytes FormWithDesignValues(const std::function<void(TWriter&)>& values) {
  TBytes out;
  TWriter w(out);
  w.WriteRaw("TPF0", 4);
  w.WriteStr("TStoredPrev");
  w.WriteStr("vxQueryPrev1");
  w.WriteStr("DesignPaperValue");
  w.WriteListBegin();
  values(w);
  w.WriteListEnd();
  out.insert(out.end(), {0x00, 0x00});  // end of properties, end of children
  return out;
}

// The engine of a form designed with the A4 printer of the documentation: 360 dpi, 42-dot
// strips, paper 9, portrait, automatic feed.
TBytes DesignedForm() {
  return FormWithDesignValues([](TWriter& w) {
    w.WriteString(u"EPSON EP-808A Series");
    w.WriteString(u"A4 210 x 297 mm");
    w.WriteString(u"自動給紙選択");
    for (int v : {2099, 2969, 360, 360, 0, 30, 2070, 30, 2940, 9}) w.WriteInteger(v);
  });
}

}  // namespace

TEST(StoredDesignValues, EncodingOfTheListValues) {
  TBytes form = DesignedForm();
  auto contains = [&](std::initializer_list<uint8_t> bytes) {
    return std::search(form.begin(), form.end(), bytes.begin(), bytes.end()) != form.end();
  };
  EXPECT_TRUE(contains({0x06, 20, 'E', 'P', 'S', 'O', 'N'}));
  EXPECT_TRUE(contains({0x12, 6, 0, 0, 0, 0xEA, 0x81}));  // 自 as UTF-16LE
  EXPECT_TRUE(contains({0x03, 0x33, 0x08}));              // 2099
  EXPECT_TRUE(contains({0x02, 0x1E}));                    // 30
}

TEST_F(PrevTest, FormLoadedWithoutPrinterLaysOutOnTheDesignedPaper) {
  TStoredPrev engine(nullptr);
  ReadComponentFromBytes(DesignedForm(), engine);
  EXPECT_EQ(engine.PaperWidth(), 2099);
  EXPECT_EQ(engine.PaperHeight(), 2969);
  EXPECT_EQ(engine.LeftOffset(), 30);
  EXPECT_EQ(engine.RightOffset(), 2070);
  EXPECT_EQ(engine.TopOffset(), 30);
  EXPECT_EQ(engine.BottomOffset(), 2940);
  EXPECT_DOUBLE_EQ(engine.PaperRatio(), 2969.0 / 2099.0);
  EXPECT_EQ(engine.DesignBinName(), u"自動給紙選択");
  engine.BeginReport();  // the run keeps the stored geometry
  engine.EndReport();
  EXPECT_EQ(engine.PaperWidth(), 2099);
  EXPECT_EQ(engine.Pages()[0]->MMWidth(), 20990);
}

TEST_F(PrevTest, FormLoadedWithPrinterTakesItsGeometryButKeepsTheDesign) {
  AddExactPrinter(u"TEST LASER");
  TStoredPrev engine(nullptr);
  ReadComponentFromBytes(DesignedForm(), engine);
  engine.SetvxSetPrinter(nullptr);  // what resolving the stored reference does
  EXPECT_EQ(engine.PaperWidth(), 2100);
  EXPECT_EQ(engine.XResolution(), 254);
  EXPECT_EQ(engine.DesignPaperNumber(), 9);
  EXPECT_EQ(engine.DesignOrientation(), 0);
}

TEST_F(PrevTest, StoredEngineRoundTripsItsSettingsAndMargins) {
  AddExactPrinter(u"TEST LASER");
  TBytes bytes;
  {
    TStoredPrev engine(nullptr);
    engine.SetName(u"vxQueryPrev1");
    engine.SetTopMargin(150);
    engine.vxSetPrinter()->SetOrientation(poLandscape);
    bytes = WriteComponentToBytes(engine);
  }
  TStoredPrev loaded(nullptr);
  ReadComponentFromBytes(bytes, loaded);
  EXPECT_EQ(loaded.TopMargin(), 150);
  EXPECT_EQ(loaded.DesignOrientation(), 1);  // the bound settings showed landscape
  EXPECT_EQ(loaded.vxSetPrinter()->Orientation(), poLandscape);
  EXPECT_EQ(loaded.vxSetPrinter()->Name(), u"Default");
}

TEST_F(PrevTest, DamagedDesignValuesDoNotStopLoading) {
  // A list cut short after the paper name, and one with a text where the width belongs: the
  // fields read before the fault stay, and the rest of the form still loads.
  const TBytes cut = FormWithDesignValues([](TWriter& w) {
    w.WriteString(u"P");
    w.WriteString(u"A4");
  });
  const TBytes wrong = FormWithDesignValues([](TWriter& w) {
    w.WriteString(u"P");
    w.WriteString(u"B5");
    w.WriteString(u"bin");
    w.WriteString(u"wide");
    w.WriteInteger(2969);
  });
  for (const TBytes* form : {&cut, &wrong}) {
    TStoredPrev engine(nullptr);
    EXPECT_NO_THROW(ReadComponentFromBytes(*form, engine));
    EXPECT_EQ(engine.DesignPrinterName(), u"P");
    EXPECT_EQ(engine.PaperHeight(), 0);
  }
}
