// The page store's memory budget: pages beyond it keep their drawing in an unnamed temporary
// file and read back as recorded; the file goes with the pages however the run ends, and a
// disk that cannot take the pages ends the run with an error naming the folder.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PrevFixture.h"
#include "platform/core/Exceptions.h"
#include "platform/core/QtText.h"
#include "platform/graphics/PageFile.h"
#include "support/SmallDisk.h"

using namespace vx;

namespace {

constexpr int kPages = 16;
// Rules enough, at scattered places, that a page holds about 100 KB of encoded lines once
// packed: a budget of 1 MB keeps some ten pages in memory and sends the others to the file.
constexpr int kRules = 10000;

// Pages of rules (encoded lines), texts (encoded glyph runs, some of them searched for) and
// a circle (an operation kept as drawn).
class TRuledPages : public TCustomvxPrev {
 public:
  using TCustomvxPrev::TCustomvxPrev;
  bool DrawReport() override {
    BeginReport();
    for (int p = 1; p <= kPages; ++p) {
      if (p > 1) NewPage();
      for (int r = 0; r < kRules; ++r) {
        const uint32_t h = uint32_t(r + 1) * 2654435761u ^ uint32_t(p) * 40503u;
        const Integer y = 100 + Integer(h % 2700);
        Line(100 + Integer(h >> 8) % 50, 1900 - Integer(h >> 16) % 30, y, y);
      }
      for (int t = 0; t < 20; ++t)
        TextOut(150, 120 + t * 130, u"行" + IntToStr(t) + (t % 7 == p % 7 ? u" needle" : u" hay") +
                                        IntToStr(p));
      Circle(1000, 1500, 300 + p * 5);
    }
    EndReport();
    return true;
  }
};

// What the engine shows of its pages: every page as a page file, the text found and the
// pages as exported (SVG, one file each).
struct TOutput {
  std::vector<std::vector<uint8_t>> pages;
  std::vector<TvxPrevFoundText> found;
  std::vector<QByteArray> svg;
};

// The descriptors of this process open on files in folder (removed files included).
std::vector<std::string> OpenFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind(folder + "/", 0) == 0) out.push_back(target);
  }
  return out;
}

class PageStoreTest : public PrevTest {
 protected:
  PageStoreTest() {
    const QByteArray kept = qgetenv("TMPDIR");
    hadTmpdir_ = !kept.isNull();
    keptTmpdir_ = kept.toStdString();
    qputenv("TMPDIR", tmp_.path().toUtf8());
    qunsetenv("VX_PAGE_BUDGET_MB");
  }
  ~PageStoreTest() override {
    if (hadTmpdir_) qputenv("TMPDIR", QByteArray::fromStdString(keptTmpdir_));
    else qunsetenv("TMPDIR");
    qunsetenv("VX_PAGE_BUDGET_MB");
  }
  std::string Tmp() const { return tmp_.path().toStdString(); }

  TOutput OutputOf(TCustomvxPrev& engine) {
    TOutput out;
    for (const auto& page : engine.Pages()) out.pages.push_back(EncodePage(*page));
    out.found = engine.FindText(u"needle");
    const String base = FromQString(out_.filePath(QString("p%1.svg").arg(++exports_)));
    for (const String& file : engine.ExportSvg(base)) {
      QFile f(ToQString(file));
      EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ToUtf8(file);
      out.svg.push_back(f.readAll());
    }
    return out;
  }

  TMemoryPrinter& printer_ = AddExactPrinter(u"TEST LASER");  // before the engine binds
  QTemporaryDir tmp_, out_;
  bool hadTmpdir_ = false;
  std::string keptTmpdir_;
  int exports_ = 0;
};

}  // namespace

TEST_F(PageStoreTest, SpilledPagesReadBackAsRecorded) {
  TRuledPages inMemory(nullptr);
  inMemory.SetPageBudgetMB(0);
  inMemory.DrawReport();
  ASSERT_EQ(inMemory.SpilledPageCount(), 0) << "no limit: every page stays in memory";
  const TOutput want = OutputOf(inMemory);

  TRuledPages spilled(nullptr);
  spilled.SetPageBudgetMB(1);
  spilled.DrawReport();
  EXPECT_GE(spilled.SpilledPageCount(), kPages / 3) << "a 1 MB budget sends pages to the file";
  EXPECT_LT(spilled.SpilledPageCount(), kPages) << "the newest pages stay in memory";
  size_t held = 0;
  for (const auto& page : spilled.Pages()) held += page->ContentBytes();
  EXPECT_LE(held, size_t(1) << 20) << "the pages in memory fit the budget";
  EXPECT_TRUE(QDir(tmp_.path()).isEmpty()) << "the file has no name in the temporary folder";
  EXPECT_EQ(OpenFilesIn(Tmp()).size(), 1u) << "one file holds the spilled pages";

  EXPECT_EQ(spilled.PageCount(), kPages);
  const TOutput got = OutputOf(spilled);
  ASSERT_EQ(got.pages.size(), want.pages.size());
  for (size_t p = 0; p < want.pages.size(); ++p)
    EXPECT_TRUE(got.pages[p] == want.pages[p]) << "page " << p + 1 << " differs from its recording";
  ASSERT_EQ(got.svg.size(), size_t(kPages));
  for (size_t p = 0; p < want.svg.size(); ++p)
    EXPECT_TRUE(got.svg[p] == want.svg[p]) << "exported page " << p + 1 << " differs";
  EXPECT_FALSE(want.found.empty());
  EXPECT_EQ(got.found, want.found) << "find gives the same places";
  EXPECT_NE(spilled.GetMetaImage(kPages), nullptr);
  EXPECT_NE(spilled.GetMetaImage(1), nullptr) << "a spilled page composes";
}

TEST_F(PageStoreTest, TheBudgetComesFromThePropertyThenTheEnvironment) {
  TRuledPages engine(nullptr);
  EXPECT_EQ(engine.PageBudgetMB(), 64) << "the default";
  qputenv("VX_PAGE_BUDGET_MB", "1");
  EXPECT_EQ(engine.PageBudgetMB(), 1);
  engine.DrawReport();
  EXPECT_GT(engine.SpilledPageCount(), 0) << "the environment's budget applies to a run";
  qputenv("VX_PAGE_BUDGET_MB", "lots");
  EXPECT_EQ(engine.PageBudgetMB(), 64) << "a value that is no number is passed over";
  qputenv("VX_PAGE_BUDGET_MB", "1");
  engine.SetPageBudgetMB(0);
  EXPECT_EQ(engine.PageBudgetMB(), 0) << "the property wins over the environment";
  engine.DrawReport();
  EXPECT_EQ(engine.SpilledPageCount(), 0);
}

TEST_F(PageStoreTest, TheFileGoesWithThePagesAfterANormalEndAndACancel) {
  auto engine = std::make_unique<TRuledPages>(nullptr);
  engine->SetPageBudgetMB(1);
  engine->DrawReport();
  ASSERT_GT(engine->SpilledPageCount(), 0);
  ASSERT_EQ(OpenFilesIn(Tmp()).size(), 1u) << "the pages read from it while they exist";

  // A cancelled run after spilling leaves no pages and so no file (Print runs the report
  // itself, as the window's callers do, and drops a cancelled run's pages).
  bool spilledBeforeCancel = false;
  engine->OnProgress = [&](TObject*, const TvxPrevProgress& progress, bool& cancel) {
    if (progress.Page == kPages - 2 && !progress.Finished) {
      spilledBeforeCancel = engine->SpilledPageCount() > 0;
      cancel = true;
    }
  };
  EXPECT_NO_THROW(engine->Print()) << "a cancelled run ends quietly";
  EXPECT_TRUE(spilledBeforeCancel);
  EXPECT_TRUE(engine->Cancelled());
  EXPECT_TRUE(OpenFilesIn(Tmp()).empty()) << "after a cancel: " << OpenFilesIn(Tmp()).front();

  engine->OnProgress = nullptr;
  engine->DrawReport();
  ASSERT_EQ(OpenFilesIn(Tmp()).size(), 1u);
  engine.reset();
  EXPECT_TRUE(OpenFilesIn(Tmp()).empty()) << "after the engine's end";
  EXPECT_TRUE(QDir(tmp_.path()).isEmpty());
}

struct TDiskCase {
  const char* name;
  TSmallDisk::TKind kind;
  int error;  // what the message says
};
const TDiskCase kDisks[] = {{"full disk", TSmallDisk::Full, ENOSPC},
                            {"read-only folder", TSmallDisk::ReadOnly, EROFS}};

class PageStoreOnABadDisk : public PageStoreTest, public ::testing::WithParamInterface<TDiskCase> {};

TEST_P(PageStoreOnABadDisk, TheRunEndsWithAnErrorNamingTheFolderAndLeavesNothing) {
  TSmallDisk disk(GetParam().kind);
  if (!disk.Ready()) GTEST_SKIP() << disk.Why();
  qputenv("TMPDIR", QByteArray::fromStdString(disk.Folder()));
  TRuledPages engine(nullptr);
  engine.SetPageBudgetMB(1);
  std::string raised = "nothing";
  try {
    engine.Print();  // no window: the report runs first, then it would print
  } catch (const Exception& e) {
    raised = e.what();
  }
  EXPECT_NE(raised.find(disk.Folder()), std::string::npos)
      << GetParam().name << ": the message names the folder: " << raised;
  EXPECT_NE(raised.find(std::strerror(GetParam().error)), std::string::npos)
      << GetParam().name << ": the message says why: " << raised;
  EXPECT_EQ(engine.PageCount(), 0);
  EXPECT_TRUE(engine.Pages().empty());
  EXPECT_EQ(engine.GetMetaImage(1), nullptr);
  EXPECT_FALSE(engine.Working());
  EXPECT_TRUE(backend_->Jobs.empty()) << "nothing was printed";
  EXPECT_TRUE(OpenFilesIn(disk.Folder()).empty()) << "the file is closed";
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(disk.Folder()))
    if (e.path().filename() != "filler") left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << GetParam().name << ": left " << left.front();

  // The next run, on a good folder, works.
  qputenv("TMPDIR", tmp_.path().toUtf8());
  engine.DrawReport();
  EXPECT_EQ(engine.PageCount(), kPages);
}

INSTANTIATE_TEST_SUITE_P(Disks, PageStoreOnABadDisk, ::testing::ValuesIn(kDisks),
                         [](const ::testing::TestParamInfo<TDiskCase>& info) {
                           return std::string(info.param.kind == TSmallDisk::Full ? "FullDisk"
                                                                                  : "ReadOnlyFolder");
                         });
