// The dataset rules a list report walks by, and the fields' display texts in the Japanese
// locale, over the in-memory dataset.
#include <gtest/gtest.h>

#include <memory>

#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"
#include "platform/data/MemDataSet.h"

using namespace vx;

namespace {

// Turns a case description into a gtest parameter name by replacing each character that is not a
// letter or digit with '_'; for example "float with display format" becomes
// float_with_display_format. The cast to unsigned char keeps isalnum defined for bytes above 127.
std::string NameOf(const std::string& what) {
  std::string out;
  for (char c : what) out.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return out;
}

// A dataset of three records: A, B, C.
class Navigation : public ::testing::Test {
 protected:
  // The dataset is named so that error messages can be checked for the name, and it is opened only
  // after its column and its rows are added.
  void SetUp() override {
    ds.SetName(u"Query1");
    ds.AddColumn(u"Name", ftString, 10);
    for (const char16_t* n : {u"A", u"B", u"C"}) ds.AppendRow({String(n)});
    ds.Open();
  }
  // Reads the field through a lower-case name, which relies on FieldByName ignoring case as tested
  // below.
  std::string Current() { return ToUtf8(ds.FieldByName(u"name")->AsString()); }
  TMemDataSet ds{nullptr};
};

TEST_F(Navigation, NextStaysOnTheLastRecordAndSetsEof) {
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
  ds.Next();
  ds.Next();
  EXPECT_EQ(Current(), "C");
  EXPECT_FALSE(ds.Eof()) << "Eof only after a move past the last record";
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(Current(), "C") << "the position stays on the last record";
  // Prior from the Eof state steps back from C to B, which shows that Eof left the position on C
  // and did not move it past the end.
  ds.Prior();
  EXPECT_FALSE(ds.Eof()) << "Prior clears Eof";
  EXPECT_EQ(Current(), "B");
}

TEST_F(Navigation, PriorStaysOnTheFirstRecordAndSetsBof) {
  ds.Next();
  EXPECT_FALSE(ds.Bof());
  ds.Prior();
  EXPECT_EQ(Current(), "A");
  ds.Prior();
  // At the first record Prior sets Bof and stays on A, and RecNo counts from 1.
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(Current(), "A");
  EXPECT_EQ(ds.RecNo(), 1);
}

TEST_F(Navigation, LastRecordTestOfTheReportLeavesThePositionAlone) {
  // The report's "is this the last record" probe: Next, then Prior unless Eof.
  ds.Next();
  ds.Next();
  // Next from A to B and Next again to C, then Prior back to B, is the probe run on record B; the
  // Next that follows moves on to C.
  ds.Prior();
  ds.Next();
  EXPECT_EQ(Current(), "C");
  // The probe run on C: Next sets Eof, so no Prior follows and the current record is still C.
  ds.Next();
  ASSERT_TRUE(ds.Eof());
  EXPECT_EQ(Current(), "C");
}

TEST_F(Navigation, BookmarkReturnsToItsRecord) {
  ds.Next();
  TBookmark b = ds.GetBookmark();
  // Last reports Eof here, and GotoBookmark clears it again while returning to B.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  ds.GotoBookmark(b);
  EXPECT_EQ(Current(), "B");
  EXPECT_FALSE(ds.Eof());
  // FreeBookmark empties the bookmark that is passed to it, and the Empty check relies on that.
  ds.FreeBookmark(b);
  EXPECT_TRUE(b.Empty());
  ds.Close();
  EXPECT_TRUE(ds.GetBookmark().Empty()) << "a closed dataset's bookmark is empty";
}

TEST_F(Navigation, FieldByNameIgnoresCaseAndNamesAMissingField) {
  EXPECT_EQ(ds.FieldByName(u"NAME"), ds.FieldByName(u"name"));
  EXPECT_EQ(ds.FindField(u"Nope"), nullptr);
  try {
    ds.FieldByName(u"Nope");
    FAIL() << "FieldByName of an unknown name must raise";
  } catch (const EDatabaseError& e) {
    // The message starts with the dataset's name and quotes the missing field name as it was
    // given.
    EXPECT_EQ(std::string(e.what()), "Query1: Field 'Nope' not found");
  }
}

TEST_F(Navigation, ClosedDatasetRefusesMovesAndValues) {
  // The field is fetched while the dataset is still open; after Close the same lookup raises,
  // because default fields are dropped along with the close.
  TField* f = ds.FieldByName(u"Name");
  (void)f;
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_THROW(ds.First(), EDatabaseError);
  EXPECT_THROW(ds.Next(), EDatabaseError);
  EXPECT_THROW(ds.Prior(), EDatabaseError);
  EXPECT_THROW(ds.FieldByName(u"Name"), EDatabaseError) << "default fields go with the close";
  // RecordCount of a closed dataset gives 0 instead of raising, unlike the moves.
  EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(EmptyDataSet, FirstGivesEofAndBof) {
  TMemDataSet ds(nullptr);
  ds.AddColumn(u"X", ftInteger);
  ds.Open();
  // With no rows, First sets Eof and Bof together, and neither Next nor Prior clears Eof.
  ds.First();
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.Bof());
  ds.Next();
  ds.Prior();
  EXPECT_TRUE(ds.Eof()) << "an empty dataset stays at its end";
  EXPECT_EQ(ds.FieldByName(u"X")->DisplayText(), u"") << "no record: no value";
  EXPECT_EQ(ds.RecNo(), 0);
}

// Display texts ----------------------------------------------------------------------------

struct TextCase {
  const char* What;
  TFieldType Type;
  // The value is stored in the single row; a string is put here even in a number column to check
  // the text that results.
  TVariant Value;
  // An empty format means none; the cases show that the format is used only for number and
  // currency columns.
  const char16_t* DisplayFormat;
  const char16_t* Expected;
};

class DisplayTextByType : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayTextByType, IsTheJapaneseForm) {
  const TextCase& c = GetParam();
  TMemDataSet ds(nullptr);
  // Only string columns get a size, 10; every other type passes 0.
  ds.AddColumn(u"F", c.Type, c.Type == ftString ? 10 : 0);
  ds.AppendRow({c.Value});
  ds.Open();
  TField* f = ds.FieldByName(u"F");
  f->SetDisplayFormat(c.DisplayFormat);
  // The texts are compared as UTF-8 so that a failure prints readable text.
  EXPECT_EQ(ToUtf8(f->DisplayText()), ToUtf8(c.Expected)) << c.What;
}

// The date has a zero time part, so the date-time case at midnight shows the date alone.
const double kDate = EncodeDate(2024, 3, 9);

// Floats are shown in their shortest form with at most fifteen significant digits: 0.1 + 0.2 shows
// as 0.3, and 2/3 is cut to fifteen digits with the last one rounded to 7. Currency has no decimal
// places, so 1234.5 is shown as ¥1,235, and a currency column with a display format shows the
// number without the yen sign.
INSTANTIATE_TEST_SUITE_P(
    Types, DisplayTextByType,
    ::testing::Values(
        TextCase{"integer plain", ftInteger, int64_t{1234567}, u"", u"1234567"},
        TextCase{"integer with display format", ftInteger, int64_t{1234567}, u"#,##0", u"1,234,567"},
        TextCase{"float shortest form", ftFloat, 0.1 + 0.2, u"", u"0.3"},
        TextCase{"float fifteen digits", ftFloat, 2.0 / 3.0, u"", u"0.666666666666667"},
        TextCase{"float with display format", ftFloat, 1234.5, u"#,##0.00", u"1,234.50"},
        TextCase{"currency with yen sign", ftCurrency, 1234.0, u"", u"¥1,234"},
        TextCase{"negative currency", ftCurrency, -1234.0, u"", u"-¥1,234"},
        TextCase{"currency rounds to the locale's decimals", ftCurrency, 1234.5, u"", u"¥1,235"},
        TextCase{"currency display format wins", ftCurrency, 1234.0, u"0.0", u"1234.0"},
        TextCase{"bcd like a float", ftBCD, 12.5, u"", u"12.5"},
        TextCase{"date", ftDate, TDateTimeValue{kDate}, u"", u"2024/03/09"},
        TextCase{"date time", ftDateTime, TDateTimeValue{kDate + EncodeTime(13, 5, 9, 0)}, u"",
                 u"2024/03/09 13:05:09"},
        TextCase{"date time at midnight omits the time", ftDateTime, TDateTimeValue{kDate}, u"",
                 u"2024/03/09"},
        TextCase{"time", ftTime, TDateTimeValue{EncodeTime(7, 5, 3, 0)}, u"", u"7:05:03"},
        TextCase{"boolean true", ftBoolean, true, u"", u"True"},
        TextCase{"boolean false", ftBoolean, false, u"", u"False"},
        TextCase{"null is empty", ftCurrency, TVariant{}, u"", u""},
        TextCase{"display format ignored for text", ftString, String(u"12"), u"0.00", u"12"},
        TextCase{"display format ignored for dates", ftDate, TDateTimeValue{kDate}, u"0.00",
                 u"2024/03/09"},
        TextCase{"text in a number column is kept", ftInteger, String(u"n/a"), u"", u"n/a"}),
    [](const auto& info) { return NameOf(info.param.What); });

// Default widths come from the type: a string takes its size (30), currency 10, an integer 11 and
// a date 10. The label is the field name until it is set.
TEST(FieldDefaults, WidthAlignmentAndLabelFollowTheType) {
  TMemDataSet ds(nullptr);
  ds.AddColumn(u"Name", ftString, 30);
  ds.AddColumn(u"Cost", ftCurrency);
  ds.AddColumn(u"Qty", ftInteger);
  ds.AddColumn(u"Day", ftDate);
  ds.Open();
  TField* name = ds.FieldByName(u"Name");
  TField* cost = ds.FieldByName(u"Cost");
  EXPECT_EQ(name->DisplayWidth(), 30);
  EXPECT_EQ(name->Alignment(), taLeftJustify);
  EXPECT_EQ(cost->Alignment(), taRightJustify);
  EXPECT_EQ(cost->DisplayWidth(), 10);
  EXPECT_EQ(ds.FieldByName(u"Qty")->DisplayWidth(), 11);
  EXPECT_EQ(ds.FieldByName(u"Day")->DisplayWidth(), 10);
  EXPECT_EQ(cost->DisplayLabel(), u"Cost");
  cost->SetDisplayLabel(u"単価");
  EXPECT_EQ(cost->DisplayLabel(), u"単価");
  // The default field made for an ftCurrency column is a TCurrencyField, so casting to the
  // subclass works.
  EXPECT_NE(dynamic_cast<TCurrencyField*>(cost), nullptr) << "default fields have their type's class";
}

TEST(FieldEvents, OnGetTextReplacesTheDisplayTextOnly) {
  TMemDataSet ds(nullptr);
  ds.AddColumn(u"Code", ftInteger);
  ds.AppendRow({int64_t{7}});
  ds.Open();
  TField* f = ds.FieldByName(u"Code");
  bool askedForDisplay = false;
  // The handler is asked with DisplayText true; its Text replaces what DisplayText returns, while
  // AsString still gives the plain value.
  f->OnGetText = [&](TField* Sender, String& Text, bool DisplayText) {
    askedForDisplay = DisplayText;
    Text = u"No." + Sender->AsString();
  };
  EXPECT_EQ(f->DisplayText(), u"No.7");
  EXPECT_TRUE(askedForDisplay);
  EXPECT_EQ(f->AsString(), u"7") << "AsString is the plain value";
}

TEST(VarToDouble, ConvertsNumbersAndRefusesNullAndText) {
  EXPECT_EQ(VarToDouble(int64_t{5}), 5.0);
  // Spaces around the text are ignored, but a comma as the decimal sign and an empty string both
  // raise EConvertError.
  EXPECT_EQ(VarToDouble(String(u" 12.5 ")), 12.5);
  EXPECT_EQ(VarToDouble(true), -1.0) << "the platform's True is -1";
  EXPECT_THROW(VarToDouble(TVariant{}), EConvertError);
  EXPECT_THROW(VarToDouble(String(u"12,5")), EConvertError);
  EXPECT_THROW(VarToDouble(String(u"")), EConvertError);
  TMemDataSet ds(nullptr);
  ds.AddColumn(u"V", ftFloat);
  // An empty row leaves V null, and AsFloat on it raises EVariantError, not the EConvertError that
  // VarToDouble raises for null.
  ds.AppendRow({});
  ds.Open();
  EXPECT_THROW(ds.FieldByName(u"V")->AsFloat(), EVariantError) << "a null sum value";
}

// Persistent fields -------------------------------------------------------------------------

TEST(PersistentFields, CurrencyFieldShowsAPlainNumberColumnAsMoney) {
  TComponent form(nullptr);
  auto* ds = new TMemDataSet(&form);
  ds->SetName(u"Query1");
  ds->AddColumn(u"Cost", ftFloat);
  ds->AddColumn(u"Qty", ftInteger);
  ds->AppendRow({1234.0, int64_t{3}});
  auto* cost = new TCurrencyField(&form);
  // The lower-case name still binds the persistent field to the Cost column, and it is bound
  // before Open.
  cost->SetFieldName(u"cost");
  cost->SetDataSet(ds);
  ds->Open();
  EXPECT_EQ(ds->FieldByName(u"Cost"), cost);
  // The column holds floats, yet the TCurrencyField shows the value as money and reports
  // ftCurrency.
  EXPECT_EQ(ToUtf8(cost->DisplayText()), "¥1,234");
  EXPECT_EQ(cost->DataType(), ftCurrency);
  // Once any persistent field exists, Open makes no default fields, so Qty has no field at all.
  EXPECT_EQ(ds->FindField(u"Qty"), nullptr) << "persistent fields replace the default ones";
  EXPECT_THROW((new TIntegerField(&form))->SetDataSet(ds), EDatabaseError)
      << "an open dataset takes no new field";
}

TEST(PersistentFields, CurrencyFlagOfAFloatFieldAndItsStoredDefault) {
  TComponent form(nullptr);
  auto* ds = new TMemDataSet(&form);
  ds->AddColumn(u"Price", ftFloat);
  ds->AppendRow({-98765.4});
  auto* price = new TFloatField(&form);
  price->SetFieldName(u"Price");
  price->SetDataSet(ds);
  ds->Open();
  EXPECT_EQ(ToUtf8(price->DisplayText()), "-98765.4");
  ds->Close();
  // The flag is changed while the dataset is closed and takes effect when it is opened again:
  // -98765.4 then shows as -¥98,765, rounded to no decimals and grouped.
  price->SetStoredCurrency(true);
  ds->Open();
  EXPECT_EQ(ToUtf8(price->DisplayText()), "-¥98,765");
  // The property info is looked up on one instance and used on another. For a currency field,
  // Currency true is the default and is not stored; it is stored once it is set to false.
  const TPropInfo* p = TCurrencyField(nullptr).Properties().Find("Currency");
  ASSERT_NE(p, nullptr);
  TCurrencyField c(nullptr);
  EXPECT_FALSE(p->IsStored(c)) << "a currency field's True is its default";
  c.SetStoredCurrency(false);
  EXPECT_TRUE(p->IsStored(c));
}

TEST(PersistentFields, ClassesAreRegisteredUnderTheirStoredNames) {
  // The classes are registered before they are looked up. Each factory must build a component
  // whose ClassName equals the name it was registered under, and unique_ptr deletes it because it
  // has no owner.
  RegisterDataClasses();
  for (const char* name : {"TStringField", "TSmallintField", "TIntegerField", "TWordField",
                           "TLargeintField", "TFloatField", "TCurrencyField", "TBCDField",
                           "TDateField", "TTimeField", "TDateTimeField", "TBooleanField", "TQuery"}) {
    TComponentFactory make = FindComponentFactory(name);
    ASSERT_TRUE(make) << name << " is not registered";
    std::unique_ptr<TComponent> c(make(nullptr));
    EXPECT_EQ(c->ClassName(), name);
  }
}

TEST(PersistentFields, TypeMismatchRefusesToOpen) {
  TComponent form(nullptr);
  auto* ds = new TMemDataSet(&form);
  ds->AddColumn(u"Name", ftString, 10);
  ds->AppendRow({String(u"x")});
  auto* f = new TIntegerField(&form);
  f->SetFieldName(u"Name");
  // Binding an integer field to a string column is accepted here; the mismatch is refused only at
  // Open, which raises and leaves the dataset inactive.
  f->SetDataSet(ds);
  EXPECT_THROW(ds->Open(), EDatabaseError);
  EXPECT_FALSE(ds->Active());
}

}  // namespace

// The in-memory dataset keeps its rows encoded: every kind of value comes back as it went
// in, in every column of every row, whatever the rows' lengths (rows fill blocks and one row
// may be larger than a block), and a column added after the rows reads null in all of them.
TEST(MemDataSetRows, ComeBackAsAppended) {
  const String longText(200000, u'字');  // larger than a block of rows on its own
  const std::vector<TVariant> kinds = {
      TVariant{}, true, false, int64_t(-9007199254740993LL), 3.25, String(u""),
      String(u"株式会社 第01商事"), TDateTimeValue{46000.5}};
  // kLong is 8, so columns 0 to 7 carry the rotating kinds and column 8 carries the text column:
  // nine columns in all.
  const size_t kLong = kinds.size();  // the column of the long text
  // Row r, column c gets kinds[(c + r) % 8], so every kind appears in every column; for example,
  // row 1, column 7 gets kinds[0], the null. Column 8 holds the long text on rows 0, 500, 1000 and
  // so on, which is 12 of the 6000 rows, and a short text on all the others.
  auto expected = [&](int r, size_t c) {
    if (c == kLong) return r % 500 == 0 ? TVariant{longText} : TVariant{String(u"短い")};
    return kinds[(c + size_t(r)) % kinds.size()];
  };
  TMemDataSet ds(nullptr);
  // The ftUnknown columns take values of any kind.
  for (size_t c = 0; c <= kLong; ++c) ds.AddColumn(u"C" + IntToStr(int64_t(c)), ftUnknown);
  constexpr int kRows = 6000;  // several blocks of rows
  for (int r = 0; r < kRows; ++r) {
    std::vector<TVariant> row;
    for (size_t c = 0; c <= kLong; ++c) row.push_back(expected(r, c));
    ds.AppendRow(row);
  }
  // This column is added after all the rows and before Open, so every row must read it as null.
  ds.AddColumn(u"Added", ftInteger);
  ds.Open();
  // Each row is checked before Next moves on; the Next after the last row sets Eof, which is
  // checked after the loop.
  for (int r = 0; r < kRows; ++r, ds.Next()) {
    for (size_t c = 0; c <= kLong; ++c)
      ASSERT_TRUE(ds.FieldValue(int(c)) == expected(r, c))
          << "row " << r << ", column " << c << ": the value appended did not come back";
    ASSERT_TRUE(ds.FieldByName(u"Added")->IsNull()) << "row " << r << ": the added column";
  }
  EXPECT_TRUE(ds.Eof());
}
