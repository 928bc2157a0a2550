// The file writer shared by settings files, converted forms, exports and printed PDFs: what it
// does to the place it writes (links, modes, owners, things that are not files), the order in
// which it makes the content durable, what it cleans up, content made piece by piece; and the
// readers' size limit.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "platform/core/AtomicFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "support/AtomicTemporaries.h"

using namespace vx;

// The writer is observed at the system-call boundary: these definitions take the place of the C
// library's for this test program and record what the writer asks for, then do the real call.
namespace {
bool g_recording = false;
std::vector<std::string> g_calls;

void Record(const std::string& call) {
  if (g_recording) g_calls.push_back(call);
}
}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  Record("umask");
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

extern "C" int fsync(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  Record(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept {
  Record("rename");
  return ::renameat(AT_FDCWD, from, AT_FDCWD, to);
}

namespace {

class AtomicWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    g_recording = false;
    g_calls.clear();
    ::umask(oldMask_);
  }

  std::string Path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

  static void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void Write(const std::string& path, const std::string& text) {
    WriteFileReplacing(path, TFileContent{std::span(reinterpret_cast<const uint8_t*>(text.data()),
                                                    text.size()), {}});
  }
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }
  static mode_t TypeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & S_IFMT;
  }
  static void Age(const std::string& path, int seconds) {
    timeval tv[2];
    ::gettimeofday(&tv[0], nullptr);
    tv[0].tv_sec -= seconds;
    tv[1] = tv[0];
    ASSERT_EQ(::lutimes(path.c_str(), tv), 0) << path;
  }

  QTemporaryDir dir_;
  mode_t oldMask_ = 022;
};

TEST_F(AtomicWriteTest, NewFileTakesTheUmaskWithoutEverSettingIt) {
  ::umask(027);
  g_recording = true;
  Write(Path("settings.prn"), "new");
  g_recording = false;
  EXPECT_EQ(ModeOf(Path("settings.prn")), 0640u);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "umask"), 0)
      << "setting the umask, even for a moment, changes the files other threads create";
  EXPECT_EQ(CurrentUmask(), 027u);
  EXPECT_EQ(Get(Path("settings.prn")), "new");
}

TEST_F(AtomicWriteTest, ContentIsOnDiskBeforeTheRenameAndTheRenameAfterIt) {
  Put(Path("settings.prn"), "old");
  g_recording = true;
  Write(Path("settings.prn"), "new");
  g_recording = false;
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
  EXPECT_EQ(Get(Path("settings.prn")), "new");
}

TEST_F(AtomicWriteTest, ExistingFileKeepsItsMode) {
  for (mode_t mode : {0600u, 0755u, 0640u}) {
    Put(Path("settings.prn"), "old");
    ASSERT_EQ(::chmod(Path("settings.prn").c_str(), mode), 0);
    Write(Path("settings.prn"), "new");
    EXPECT_EQ(ModeOf(Path("settings.prn")), mode) << "file that had mode " << std::oct << mode;
    EXPECT_EQ(Get(Path("settings.prn")), "new");
  }
}

TEST_F(AtomicWriteTest, ExistingFileKeepsItsOwnerWhenRootWrites) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  Put(Path("settings.prn"), "old");
  ASSERT_EQ(::chown(Path("settings.prn").c_str(), 65534, 65534), 0);
  Write(Path("settings.prn"), "new");
  struct stat st {};
  ASSERT_EQ(::stat(Path("settings.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

TEST_F(AtomicWriteTest, WritesThroughSymbolicLinksAndKeepsThem) {
  ASSERT_EQ(::mkdir(Path("real").c_str(), 0755), 0);
  Put(Path("real/settings.prn"), "old");
  ASSERT_EQ(::chmod(Path("real/settings.prn").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("real/settings.prn", Path("middle.prn").c_str()), 0);  // relative
  ASSERT_EQ(::symlink(Path("middle.prn").c_str(), Path("link.prn").c_str()), 0);  // absolute
  Write(Path("link.prn"), "new");
  EXPECT_EQ(TypeOf(Path("link.prn")), S_IFLNK);
  EXPECT_EQ(TypeOf(Path("middle.prn")), S_IFLNK);
  EXPECT_EQ(TypeOf(Path("real/settings.prn")), S_IFREG);
  EXPECT_EQ(Get(Path("real/settings.prn")), "new");
  EXPECT_EQ(ModeOf(Path("real/settings.prn")), 0600u);
  EXPECT_TRUE(AtomicTemporaries(dir_.path().toStdString()).empty());
  EXPECT_TRUE(AtomicTemporaries(Path("real")).empty());
}

TEST_F(AtomicWriteTest, DanglingLinkCreatesItsTarget) {
  ASSERT_EQ(::symlink("target.prn", Path("link.prn").c_str()), 0);
  Write(Path("link.prn"), "new");
  EXPECT_EQ(TypeOf(Path("link.prn")), S_IFLNK);
  EXPECT_EQ(Get(Path("target.prn")), "new");
}

TEST_F(AtomicWriteTest, LinkLoopIsAnError) {
  ASSERT_EQ(::symlink("b.prn", Path("a.prn").c_str()), 0);
  ASSERT_EQ(::symlink("a.prn", Path("b.prn").c_str()), 0);
  EXPECT_THROW(Write(Path("a.prn"), "new"), EFCreateError);
  EXPECT_EQ(TypeOf(Path("a.prn")), S_IFLNK);
}

// What may sit at the place instead of a file; none of it is ever replaced.
struct TNotAFileCase {
  const char* Name;
  void (*Make)(const std::string& path);
  mode_t Type;  // of the place itself, which must not change
};

void PrintTo(const TNotAFileCase& c, std::ostream* os) { *os << c.Name; }

class AtomicWriteRefuses : public AtomicWriteTest,
                           public ::testing::WithParamInterface<TNotAFileCase> {};

TEST_P(AtomicWriteRefuses, AnythingThatIsNotARegularFile) {
  const std::string target = Path("settings.prn");
  GetParam().Make(target);
  try {
    Write(target, "new");
    ADD_FAILURE() << "writing over a " << GetParam().Name << " must raise EFCreateError";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_EQ(TypeOf(target), GetParam().Type) << "the " << GetParam().Name << " must stay";
  EXPECT_TRUE(AtomicTemporaries(dir_.path().toStdString()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    , AtomicWriteRefuses,
    ::testing::Values(
        TNotAFileCase{"Fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
                      S_IFIFO},
        TNotAFileCase{"Folder", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); },
                      S_IFDIR},
        TNotAFileCase{"LinkToDevice",
                      [](const std::string& p) { ASSERT_EQ(::symlink("/dev/null", p.c_str()), 0); },
                      S_IFLNK},
        TNotAFileCase{"LinkToFifo",
                      [](const std::string& p) {
                        ASSERT_EQ(::mkfifo((p + ".fifo").c_str(), 0644), 0);
                        ASSERT_EQ(::symlink((p + ".fifo").c_str(), p.c_str()), 0);
                      },
                      S_IFLNK}),
    [](const ::testing::TestParamInfo<TNotAFileCase>& info) { return std::string(info.param.Name); });

// A save killed mid-write leaves its temporary; the next save of the same file clears those
// whose lock nobody holds (a dead save's), however recent, and nothing that a running save
// holds or that belongs to another file.
TEST_F(AtomicWriteTest, NextSaveRemovesTemporariesNoSaveHolds) {
  const std::string killed = Path(".vxtmp-settings.prn-Ab12Cd");
  const std::string running = Path(".vxtmp-settings.prn-Ef34Gh");
  const std::string otherFile = Path(".vxtmp-other.prn-Ab12Cd");
  const std::string notPattern = Path(".vxtmp-settings.prn-Ab12Cd-x");
  for (const std::string& p : {killed, running, otherFile, notPattern}) Put(p, "half");
  // A save in progress holds its temporary's lock; open file descriptions are what flock
  // locks, so this one excludes the writer's own attempt too.
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  Write(Path("settings.prn"), "new");
  EXPECT_FALSE(std::filesystem::exists(killed)) << "a temporary nobody holds is a killed save's";
  EXPECT_TRUE(std::filesystem::exists(running)) << "a temporary whose lock is held is a running save's";
  EXPECT_TRUE(std::filesystem::exists(otherFile)) << "another file's temporaries are not ours";
  EXPECT_TRUE(std::filesystem::exists(notPattern));
  EXPECT_EQ(Get(Path("settings.prn")), "new");
  ::close(held);
  Write(Path("settings.prn"), "newer");
  EXPECT_FALSE(std::filesystem::exists(running)) << "released by its save, the temporary is stale";
  EXPECT_EQ(AtomicTemporaries(dir_.path().toStdString()).size(), 2u) << "the other file's and the odd name stay";
}

// Content made piece by piece (a PDF written while its pages are drawn) lands whole; a
// producer that fails leaves the file as it was and no temporary; a refused place is refused
// before the producer runs.
TEST_F(AtomicWriteTest, ProducedContentLandsWholeOrNotAtAll) {
  const std::string target = Path("report.pdf");
  Put(target, "old");
  auto pieces = [](std::vector<std::string> texts) {
    return TFileContent([texts](const TFileSink& sink) {
      for (const std::string& t : texts)
        sink(std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
    });
  };
  WriteFileReplacing(target, pieces({"%PDF", "-page 1", "-page 2"}));
  EXPECT_EQ(Get(target), "%PDF-page 1-page 2");

  const TFileContent failing([](const TFileSink& sink) {
    sink(std::span(reinterpret_cast<const uint8_t*>("half"), 4));
    throw EFCreateError("the page could not be drawn");
  });
  EXPECT_THROW(WriteFileReplacing(target, failing), EFCreateError);
  EXPECT_EQ(Get(target), "%PDF-page 1-page 2") << "a failed producer leaves the file as it was";
  EXPECT_TRUE(AtomicTemporaries(dir_.path().toStdString()).empty());

  const std::string fifo = Path("fifo.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  bool ran = false;
  EXPECT_THROW(WriteFileReplacing(fifo, TFileContent([&](const TFileSink&) { ran = true; })), EFCreateError);
  EXPECT_FALSE(ran) << "nothing is made for a place that is refused";
  EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
}

// WriteFileNew: the PDF printer's way, which never replaces anything.
TEST_F(AtomicWriteTest, NewFileTakesTheFirstFreeNameAndReplacesNothing) {
  Put(Path("report.pdf"), "first");
  ASSERT_EQ(::symlink("elsewhere.pdf", Path("report (2).pdf").c_str()), 0);  // dangling
  const std::string stale = Path(".vxtmp-report.pdf-Ab12Cd");
  Put(stale, "half");
  Age(stale, 3600);
  ::umask(027);
  g_recording = true;
  const std::string bytes = "%PDF-1.4";
  const std::string written = WriteFileNew(
      dir_.path().toStdString(),
      [](int n) { return n == 1 ? std::string("report.pdf") : "report (" + std::to_string(n) + ").pdf"; },
      10, TFileContent{std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), {}});
  g_recording = false;
  EXPECT_EQ(written, Path("report (3).pdf"));
  EXPECT_EQ(Get(written), bytes);
  EXPECT_EQ(ModeOf(written), 0640u);
  EXPECT_EQ(Get(Path("report.pdf")), "first");
  EXPECT_EQ(TypeOf(Path("report (2).pdf")), S_IFLNK);
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere.pdf"))) << "a link must not be written through";
  EXPECT_TRUE(AtomicTemporaries(dir_.path().toStdString()).empty());
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "umask"), 0);
  EXPECT_EQ(g_calls.front(), "fsync file");
  EXPECT_EQ(g_calls.back(), "fsync folder");
}

// The readers of stored forms, settings and text files stop at kMaxStoredFileSize.
TEST_F(AtomicWriteTest, ReadersTakeFilesUpToTheLimitAndRefuseLarger) {
  const std::string path = Path("big.prn");
  for (size_t size : {kMaxStoredFileSize, kMaxStoredFileSize + 1}) {
    {
      const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);  // sparse: no disk used
      ::close(fd);
    }
    if (size == kMaxStoredFileSize) {
      EXPECT_EQ(ReadFileBytes(FromUtf8(path)).size(), size);
      continue;
    }
    try {
      ReadFileBytes(FromUtf8(path));
      ADD_FAILURE() << "a file of " << size << " bytes must be refused";
    } catch (const EFOpenError& e) {
      EXPECT_NE(std::string(e.what()).find("larger than 64 MiB"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
