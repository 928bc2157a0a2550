// A dotted hairline (the list report's rule between total rows) on a page recorded against a
// 600-dpi printer, played as the window plays its page image: at every size its dots keep
// the length they have on paper, and dots finer than two pixels make an even grey.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/graphics/Export.h"
#include "platform/graphics/Metafile.h"

namespace {

constexpr int kPrinterDpi = 600;
constexpr int kDotty = 100, kSolidY = 200;  // rows of the two rules, printer dots

// A strip of paper 100 mm wide with a dotted hairline above a solid one.
TMetafile RulesPage() {
  TMetafile page;
  page.SetMMWidth(10000);
  page.SetMMHeight(2000);
  {
    TMetafileCanvas canvas(page, kPrinterDpi, kPrinterDpi);
    canvas.Pen().SetWidth(0);
    canvas.Pen().SetStyle(psDot);
    canvas.MoveTo(0, kDotty);
    canvas.LineTo(page.Width(), kDotty);
    canvas.Pen().SetStyle(psSolid);
    canvas.MoveTo(0, kSolidY);
    canvas.LineTo(page.Width(), kSolidY);
  }
  return page;
}

// Ink of each column in a band of rows around a rule (1 = one black pixel).
std::vector<double> InkAlong(const QImage& image, int centre) {
  std::vector<double> ink(static_cast<size_t>(image.width()), 0.0);
  for (int y = std::max(0, centre - 3); y <= std::min(image.height() - 1, centre + 3); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink[static_cast<size_t>(x)] += (255 - qGray(image.pixel(x, y))) / 255.0;
  // The ends, where a line starts and stops, are left out.
  return std::vector<double>(ink.begin() + 8, ink.end() - 8);
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Mean length of the runs of inked columns (more than half the strongest column).
double MeanDash(const std::vector<double>& ink) {
  double strongest = 0;
  for (double x : ink) strongest = std::max(strongest, x);
  int runs = 0, inked = 0;
  bool in = false;
  for (double x : ink) {
    const bool on = x > strongest / 2;
    if (on) ++inked;
    if (on && !in) ++runs;
    in = on;
  }
  return runs ? static_cast<double>(inked) / runs : 0;
}

struct RuleCase {
  const char* name;
  double dpi;        // of the image the page is played into
  double dashPixels; // 0: too fine for dots, an even grey
};

class DottedRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DottedRuleTest, DotsKeepTheirPaperLength) {
  const RuleCase& c = GetParam();
  const QImage image = vx::RenderPage(RulesPage(), c.dpi, clWhite);
  const double scale = c.dpi / kPrinterDpi;
  const std::vector<double> dotted = InkAlong(image, static_cast<int>(kDotty * scale));
  const std::vector<double> solid = InkAlong(image, static_cast<int>(kSolidY * scale));
  // Dots as long as their gaps: half the ink of the solid hairline, at every size.
  EXPECT_NEAR(Mean(dotted) / Mean(solid), 0.5, 0.15) << "at " << c.dpi << " dpi";
  if (c.dashPixels == 0) {
    const auto [lo, hi] = std::minmax_element(dotted.begin(), dotted.end());
    EXPECT_GT(*lo, 0.7 * *hi) << "an even grey at " << c.dpi << " dpi, not dashes";
  } else {
    EXPECT_NEAR(MeanDash(dotted), c.dashPixels, 1.0) << "dash length at " << c.dpi << " dpi";
  }
}

// The printer draws its dots three of its dots long.
INSTANTIATE_TEST_SUITE_P(
    Sizes, DottedRuleTest,
    ::testing::Values(RuleCase{"paper_at_the_printers_600_dpi", 600, 3},
                      RuleCase{"twice_the_paper_size", 1200, 6},
                      RuleCase{"screen_at_100_percent", 96, 0},
                      RuleCase{"whole_page_on_screen", 40, 0}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
