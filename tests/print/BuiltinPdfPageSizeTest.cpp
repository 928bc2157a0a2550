// The PDF page of a job has the paper's own size to 0.1 mm, whatever the resolution: a
// 200 x 100 mm user paper used to come out 200.0 x 99.8 mm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/print/Printer.h"
#include "support/TestPrintSystem.h"

using namespace vx;

namespace {

struct TPageCase {
  const char* Name;
  int Paper;          // device-mode paper number; DMPAPER_USER for a size of its own
  int Width, Height;  // the paper, portrait, 0.1 mm
  bool Landscape;
  int Dpi;
};

// Shown by the test listing instead of the case's bytes.
void PrintTo(const TPageCase& c, std::ostream* os) { *os << c.Name; }

// The first page's size in millimetres as pdfinfo reads it; false when it cannot. `errors`
// gets what pdfinfo complains about (a damaged cross-reference table, for one).
bool PdfPageMm(const std::string& path, double& w, double& h, std::string& errors) {
  FILE* f = ::popen(("pdfinfo '" + path + "' 2>&1").c_str(), "r");
  if (!f) return false;
  char line[256];
  bool found = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "Page size: %lf x %lf pts", &w, &h) == 2) found = true;
    if (std::strstr(line, "rror")) errors += line;
  }
  ::pclose(f);
  w *= 25.4 / 72;
  h *= 25.4 / 72;
  return found;
}

class BuiltinPdfPageSize : public ::testing::TestWithParam<TPageCase> {};

TEST_P(BuiltinPdfPageSize, IsThePapersOwnSize) {
  const TPageCase& c = GetParam();
  auto backend = std::make_unique<TBuiltinPdfPrinter>();
  TBuiltinPdfPrinter* pdf = backend.get();
  TTestPrintSystem ps(std::move(backend));
  pdf->SetOutputFolder(ps.Dir() + "/out");

  Printer().SetPrinter(kBuiltinPdfPrinterName, u"", u"", 0);
  String device, driver, port;
  HGLOBAL h = 0;
  Printer().GetPrinter(device, driver, port, h);
  uint8_t* p = GlobalLock(h);
  TDevModeEdit e(p, GlobalSize(h));
  e.SetPaperSize(static_cast<int16_t>(c.Paper));
  if (c.Paper == DMPAPER_USER) {
    e.SetPaperWidth(static_cast<int16_t>(c.Width));
    e.SetPaperLength(static_cast<int16_t>(c.Height));
  }
  e.SetOrientation(c.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  e.SetPrintQuality(static_cast<int16_t>(c.Dpi));
  e.SetYResolution(static_cast<int16_t>(c.Dpi));
  ASSERT_EQ(ps.System().DocumentProperties(device, p, GlobalSize(h), p, GlobalSize(h),
                                           DM_IN_BUFFER | DM_OUT_BUFFER),
            1);
  GlobalUnlock(h);
  Printer().SetTitle(u"page size");
  Printer().BeginDoc();
  Printer().EndDoc();

  double w = 0, hgt = 0;
  std::string errors;
  ASSERT_TRUE(PdfPageMm(pdf->LastFile(), w, hgt, errors)) << "pdfinfo cannot read " << pdf->LastFile();
  EXPECT_EQ(errors, "") << c.Name << ": the PDF is damaged";
  const double wantW = (c.Landscape ? c.Height : c.Width) / 10.0;
  const double wantH = (c.Landscape ? c.Width : c.Height) / 10.0;
  EXPECT_NEAR(w, wantW, 0.05) << c.Name << ": page width in mm";
  EXPECT_NEAR(hgt, wantH, 0.05) << c.Name << ": page height in mm";
}

INSTANTIATE_TEST_SUITE_P(
    Papers, BuiltinPdfPageSize,
    ::testing::Values(TPageCase{"UserPaper200x100At600Dpi", DMPAPER_USER, 2000, 1000, false, 600},
                      TPageCase{"UserPaper200x100At300Dpi", DMPAPER_USER, 2000, 1000, false, 300},
                      TPageCase{"UserPaper200x100Landscape", DMPAPER_USER, 2000, 1000, true, 600},
                      TPageCase{"A4At600Dpi", DMPAPER_A4, 2100, 2970, false, 600},
                      TPageCase{"A4Landscape", DMPAPER_A4, 2100, 2970, true, 300}),
    [](const ::testing::TestParamInfo<TPageCase>& info) { return std::string(info.param.Name); });

}  // namespace
