// libFuzzer target for stored forms of the list report: a main window's form with its query,
// its list reports and their columns, printer data included, in the binary component stream
// or its text form, read the way vxrender --form reads a form. A query the form opens runs on
// a tiny copy of the sample database (three rows a table, so that even a mutated join stays
// small; the machine's own databases and aliases are never seen). Every list report the form
// holds is then run over its own dataset when that is open, and over a small in-memory dataset
// whose fields carry the columns' names (texts, numbers, money, dates, booleans, nulls and
// repeated values, so that groups and totals occur). The run must end with an error or with a
// bounded number of recorded pages.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <unistd.h>

#include "FuzzGui.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/data/Query.h"
#include "platform/data/MemDataSet.h"
#include "platform/graphics/Fonts.h"
#include "fuzz/FuzzPrintSystem.h"
#include "platform/print/MemoryBackend.h"
#include "platform/print/PrintSystem.h"
#include "platform/print/Printer.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MainForm.h"
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

namespace {

constexpr int kRows = 6;

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "stored form fuzz: %s\n", what);
  std::abort();
}

// Fields named as the report's columns, each of another type, over rows that repeat.
void Describe(TMemDataSet& ds, const TvxQueryPrev& report) {
  static const TFieldType kTypes[] = {ftString, ftInteger, ftCurrency, ftFloat,
                                      ftDateTime, ftBoolean, ftSmallint};
  std::set<String> names;
  std::vector<TFieldType> types;
  for (int i = 0; i < report.Columns()->Count(); ++i) {
    const String name = UpperCase(report.Columns()->Items(i)->FieldName());
    if (name.empty() || !names.insert(name).second) continue;
    const TFieldType type = kTypes[types.size() % std::size(kTypes)];
    ds.AddColumn(report.Columns()->Items(i)->FieldName(), type, type == ftString ? 12 : 0);
    types.push_back(type);
  }
  for (int r = 0; r < kRows; ++r) {
    std::vector<TVariant> row;
    for (size_t c = 0; c < types.size(); ++c) {
      if ((r + static_cast<int>(c)) % 5 == 4) {
        row.emplace_back();  // null
        continue;
      }
      const int v = r / 2;  // pairs of equal rows: groups of two
      switch (types[c]) {
        case ftString: row.emplace_back(String(u"値") + IntToStr(v)); break;
        case ftInteger: case ftSmallint: row.emplace_back(int64_t(v * 1000 - 1)); break;
        case ftCurrency: case ftFloat: row.emplace_back(v * 12345.675 - 7); break;
        case ftDateTime: row.emplace_back(TDateTimeValue{45000.5 + v}); break;
        case ftBoolean: row.emplace_back(v % 2 == 0); break;
        default: row.emplace_back(); break;
      }
    }
    ds.AppendRow(std::move(row));
  }
}

// The sample database's tables, three rows each, under the alias the programs' forms name.
void MakeTinySampleDatabase() {
  static const std::string home = [] {
    char folder[] = "/tmp/vx-stored-form-fuzz-XXXXXX";
    return std::string(mkdtemp(folder) ? folder : "/tmp");
  }();
  for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) setenv(v, home.c_str(), 1);
  const std::string file = home + "/DRABBET.sqlite";
  unlink(file.c_str());
  atexit([] {
    unlink((home + "/DRABBET.sqlite").c_str());
    rmdir(home.c_str());
  });
  TAliasParams p;
  p.Database = FromUtf8(file);
  p.CreateIfMissing = true;
  TDatabaseAliases::Register(u"DRABBET", p);
  const char* const statements[] = {
      "CREATE TABLE \"Customer.db\" (CustNo INTEGER, Company VARCHAR(30), Zip VARCHAR(8), "
      "Addr1 VARCHAR(30), Addr2 VARCHAR(30), Phone VARCHAR(15))",
      "INSERT INTO \"Customer.db\" VALUES (1221, '山田商事', '100-0001', '千代田区', NULL, '03-1234-5678'), "
      "(1231, 'Acme', '530-0001', 'Osaka', 'Kita', NULL), (1351, NULL, '', '', '', '')",
      "CREATE VIEW customer AS SELECT * FROM \"Customer.db\"",
      "CREATE TABLE \"Orders.db\" (OrderNo INTEGER, CustNo INTEGER, SaleDate TIMESTAMP)",
      "INSERT INTO \"Orders.db\" VALUES (1001, 1221, '2024-04-01 10:00:00'), "
      "(1002, 1231, '2024-04-02'), (1003, 1221, NULL)",
      "CREATE TABLE \"Items.db\" (OrderNo INTEGER, PartNo INTEGER, Qty INTEGER)",
      "INSERT INTO \"Items.db\" VALUES (1001, 900, 3), (1002, 901, 1), (1003, 900, NULL)",
      "CREATE TABLE \"Parts.db\" (PartNo INTEGER, Description VARCHAR(30), ListPrice MONEY, Cost MONEY)",
      "INSERT INTO \"Parts.db\" VALUES (900, 'ボルト', 120, 80.5), (901, 'Nut', 15, 7), (902, NULL, NULL, NULL)"};
  for (const char* sql : statements) {
    TQuery q(nullptr);
    q.SetDatabaseName(u"DRABBET");
    q.SQL()->SetText(FromUtf8(sql));
    q.ExecSQL();
  }
}

// Runs a report; its page count must stay within what its rows can make.
void Run(TvxQueryPrev& report, int64_t rows) {
  try {
    report.DrawReport();
  } catch (const Exception&) {
    return;
  }
  // Every data row, title and total row at most once a page, and a page per group.
  const int64_t limit = 4 * rows + 4;
  if (report.PageCount() > limit || static_cast<int64_t>(report.Pages().size()) > limit)
    Fail("a report recorded more pages than its rows can fill");
  for (const auto& page : report.Pages())
    if (!page) Fail("a recorded page is missing");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartOffscreenGui(argc, argv);
  auto fonts = std::make_shared<TFixedFontEngine>(1.0, 0.8, 0.2);
  SetFontEngine(fonts);
  static TScriptedDialogHandler dialogs;
  SetDialogHandler(&dialogs);
  RegisterFormClasses();
  RegisterDataClasses();
  RegisterQueryPrevClasses();
  MakeTinySampleDatabase();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TBytes input(data, data + size);
  TBytes stream;
  try {
    stream = IsBinaryComponentStream(input)
                 ? input
                 : ComponentTextToStream(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  TPrintSystemScope scope(MakeFuzzPrintSystem());
  ResetPrinter();
  {
    std::vector<std::unique_ptr<TMemDataSet>> datasets;  // outlive the form and its reports
    TMainForm form(nullptr);
    try {
      ReadComponentFromBytes(stream, form);
    } catch (const Exception&) {
      return 0;
    }
    for (int i = 0; i < form.ComponentCount(); ++i) {
      auto* report = dynamic_cast<TvxQueryPrev*>(form.Components(i));
      if (!report) continue;
      if (TDataSet* own = report->DataSet(); own && own->Active()) Run(*report, own->RecordCount());
      auto ds = std::make_unique<TMemDataSet>(nullptr);
      Describe(*ds, *report);
      report->SetDataSet(ds.get());
      datasets.push_back(std::move(ds));
      Run(*report, kRows);
    }
  }
  ResetPrinter();
  return 0;
}
