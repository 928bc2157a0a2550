// User forms: shared by every printer, kept in a file that outlives the print system.
#include "PrintFixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace vx;

namespace {

// Takes sizes in tenths of a millimetre and stores them in thousandths, so 2000 becomes 200000,
// that is 200 mm. The imageable area covers the whole sheet.
TFormInfo Form(const char16_t* name, int wTenths, int hTenths) {
  TFormInfo f;
  f.Name = name;
  f.Width = wTenths * 100;
  f.Height = hTenths * 100;
  f.ImageableArea = Rect(0, 0, f.Width, f.Height);
  return f;
}

using UserForms = MemoryPrintTest;

// Forms are shared by all printers: one added through A appears on B as well. Names must be
// unique, and must not match a driver paper. Numbers are handed out from kFirstNumber in the order
// forms are added, and the forms come after the driver papers in the lists.
TEST_F(UserForms, FormAppearsOnEveryPrinterWithAStableNumber) {
  Mem().AddPrinter(u"A");
  Mem().AddPrinter(u"B");
  ASSERT_TRUE(System().AddForm(u"A", Form(u"伝票", 2000, 1000)));
  EXPECT_FALSE(System().AddForm(u"A", Form(u"伝票", 1000, 1000))) << "the name is taken";
  EXPECT_FALSE(System().AddForm(u"A", Form(u"A4", 1000, 1000))) << "a driver paper's name";
  ASSERT_TRUE(System().AddForm(u"B", Form(u"Label", 500, 300)));

  for (const char16_t* printer : {u"A", u"B"}) {
    std::vector<String> names;
    std::vector<uint16_t> numbers;
    System().DeviceCapabilities(printer, u"", DC_PAPERNAMES, &names);
    System().DeviceCapabilities(printer, u"", DC_PAPERS, nullptr, &numbers);
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], u"伝票");
    EXPECT_EQ(names.back(), u"Label");
    EXPECT_EQ(numbers[numbers.size() - 2], TFormsDatabase::kFirstNumber);
    EXPECT_EQ(numbers.back(), TFormsDatabase::kFirstNumber + 1);
  }

  // Selecting the form by number gives its size.
  std::vector<uint8_t> dm = Defaults(u"A");
  TDevModeEdit(dm).SetPaperSize(TFormsDatabase::kFirstNumber);
  ASSERT_EQ(Merge(u"A", dm), 1);
  TPageMetrics m = System().PageMetrics(u"A", dm.data(), dm.size());
  // 200 mm is 200 / 25.4 × 600 = 4724.4 dots, so 4724.
  EXPECT_EQ(m.PhysicalWidth, 4724);  // 200 mm at 600 dpi
  EXPECT_EQ(TDevModeView(dm).FormName(), u"伝票");

  // Deleting the first keeps the second's number.
  ASSERT_TRUE(System().DeleteForm(u"B", u"伝票"));
  EXPECT_FALSE(System().DeleteForm(u"B", u"伝票"));
  ASSERT_EQ(System().Forms().Forms().size(), 1u);
  EXPECT_EQ(System().Forms().Forms()[0].Number, TFormsDatabase::kFirstNumber + 1);
}

// The path is in a folder that does not exist yet, so the database must create it. The inner scope
// destroys the first database before a second one reads the same file.
TEST_F(UserForms, DatabaseSurvivesAndIsWrittenWhole) {
  std::string path = Dir() + "/sub/forms.txt";
  {
    TFormsDatabase db(path);
    ASSERT_TRUE(db.Add(Form(u"Voucher", 2100, 1480)));
    // Set finds "Voucher" by the name "voucher", so names match regardless of case here.
    ASSERT_TRUE(db.Set(u"voucher", Form(u"Voucher B", 2000, 1000)));
    EXPECT_FALSE(db.Set(u"none", Form(u"X", 10, 10)));
  }
  TFormsDatabase again(path);
  std::vector<TStoredForm> forms = again.Forms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].Form.Name, u"Voucher B");
  EXPECT_EQ(forms[0].Form.Width, 200000);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(Dir() + "/sub")) ++files, (void)e;
  EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST_F(UserForms, BadRecordsAndLinesAreRefused) {
  TFormsDatabase db(Dir() + "/forms.txt");
  // An empty name, a name with a line break, a 64-character name and a zero width are each
  // refused; 63 characters is the longest name accepted.
  EXPECT_FALSE(db.Add(Form(u"", 100, 100)));
  EXPECT_FALSE(db.Add(Form(u"a\nb", 100, 100)));
  EXPECT_FALSE(db.Add(Form(String(64, u'x').c_str(), 100, 100)));
  EXPECT_FALSE(db.Add(Form(u"zero", 0, 100)));
  ASSERT_TRUE(db.Add(Form(String(63, u'x').c_str(), 100, 100)));
  {
    // Appends a line that does not parse and one with a negative width; neither may become a form.
    std::ofstream out(db.Path(), std::ios::app);
    out << "garbage line\n513 -5 100 0 0 0 0 negative\n";
  }
  EXPECT_EQ(db.Forms().size(), 1u);
}

// Lines written by hand or by other programs: CR LF endings read as usual, a number beyond
// 32 bits makes its line unreadable instead of wrapping into another size, and an imageable
// area far off the sheet still gives strips on the sheet.
TEST_F(UserForms, HandWrittenLinesReadSafely) {
  Mem().AddPrinter(u"LASER");
  {
    std::ofstream out(Dir() + "/forms.txt", std::ios::binary);
    // 4294967396 is 2^32 + 100. Wrapped to 32 bits it would read as 100 thousandths, which is one
    // tenth of a millimetre, so the whole line must be dropped instead.
    out << "vxreport-forms 1\r\n"
           "512 100000 150000 0 0 100000 150000 Windows line\r\n"
           "513 4294967396 150000 0 0 100000 150000 Wraps to one tenth\n"
           "514 200000 100000 -2147483648 -2147483648 -2147483648 2147483647 Far area\n";
  }
  std::vector<TStoredForm> forms = System().Forms().Forms();
  std::vector<std::string> names;
  for (const TStoredForm& f : forms) names.push_back(ToUtf8(f.Form.Name));
  EXPECT_EQ(names, (std::vector<std::string>{"Windows line", "Far area"}));

  TDriverCaps caps;
  ASSERT_TRUE(System().GetDriverCaps(u"LASER", caps));
  // The "Far area" sheet is 200000 by 100000 thousandths, so 2000 tenths wide. Its area runs from
  // left -2^31 to right -2^31 and from top -2^31 to bottom 2^31 - 1. Clamped to the sheet this
  // gives left and top margins of 0, a right margin of the full 2000, and a bottom margin of 0.
  const auto far = std::find_if(caps.Papers.begin(), caps.Papers.end(),
                                [](const TPaper& p) { return p.Name == u"Far area"; });
  ASSERT_NE(far, caps.Papers.end());
  EXPECT_EQ(far->Width, 2000);
  EXPECT_EQ(far->MarginLeft, 0) << "an area beginning left of the sheet leaves no strip";
  EXPECT_EQ(far->MarginTop, 0);
  EXPECT_EQ(far->MarginRight, 2000) << "an area ending left of the sheet leaves all of it";
  EXPECT_EQ(far->MarginBottom, 0) << "an area ending below the sheet leaves no strip";
}

// AddForm still succeeds because forms are shared, but a driver with CustomSizes off must not list
// them.
TEST_F(UserForms, DriverWithoutCustomSizesListsNoForms) {
  TMemoryPrinter p;
  p.Name = u"FIXED";
  p.Caps.CustomSizes = false;
  Mem().AddPrinter(p);
  ASSERT_TRUE(System().AddForm(u"FIXED", Form(u"Card", 900, 500)));
  std::vector<String> names;
  System().DeviceCapabilities(u"FIXED", u"", DC_PAPERNAMES, &names);
  EXPECT_EQ(std::count(names.begin(), names.end(), u"Card"), 0);
}

}  // namespace
