// The alias file: what it configures, and the files and entries it refuses with an error that
// names the file and the line, instead of hanging or of running the report on another database.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "platform/data/Database.h"
#include "support/TestNames.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Writes the text in binary mode so the bytes land exactly as given, with no newline translation;
// an existing file is truncated, which lets a test rewrite the alias file between lookups.
void Write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every test gets its own config and data folders, so the machine's aliases are never read.
class AliasFile : public ::testing::Test {
 protected:
  // Both variables are set before ConfigFile is asked for the path, so path names the alias file
  // inside the temporary folder; the vxreport config folder is created first so each case's Make
  // can put the file there.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    setenv("XDG_CONFIG_HOME", (Dir() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (Dir() + "/data").c_str(), 1);
    fs::create_directories(Dir() + "/config/vxreport");
    path = ToUtf8(TDatabaseAliases::ConfigFile());
  }
  // The variables are removed so that later tests in the process do not read a folder that
  // QTemporaryDir deletes along with the fixture.
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }
  std::string Dir() const { return dir.path().toStdString(); }
  QTemporaryDir dir;
  std::string path;
};

// Section names match in any case: DRABBET, shop and Plain are looked up in a case other than the
// one written. A quoted value keeps its ';', and a key that is left out or left empty takes the
// default checked below.
TEST_F(AliasFile, SectionsGiveTheConnectionAndItsOptions) {
  Write(path,
        "; the sample database on a server\n"
        "[Drabbet]\n"
        "driver=postgresql\n"
        "host=/run/db\n"
        "\n"
        "[Shop]\n"
        "database = \"/srv/a;b.sqlite\"   ; a quoted ';' is part of the value\n"
        "ReadOnly=yes\n"
        "connect_timeout=5\n"
        "read_timeout=0\n"
        "[Plain]\n"
        "database=/srv/plain.sqlite\n"
        "port=\n");
  const std::optional<TAliasParams> sample = TDatabaseAliases::Find(u"DRABBET");
  ASSERT_TRUE(sample);
  // The file's driver name postgresql comes back as the Qt driver name QPSQL.
  EXPECT_EQ(sample->Driver, u"QPSQL");
  EXPECT_TRUE(sample->ReadOnly) << "the sample alias is read-only unless the file says otherwise";
  const std::optional<TAliasParams> shop = TDatabaseAliases::Find(u"shop");
  ASSERT_TRUE(shop);
  EXPECT_EQ(ToUtf8(shop->Database), "/srv/a;b.sqlite");
  EXPECT_TRUE(shop->ReadOnly);
  EXPECT_EQ(shop->ConnectTimeout, 5);
  EXPECT_EQ(shop->ReadTimeout, 0);
  const std::optional<TAliasParams> plain = TDatabaseAliases::Find(u"Plain");
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->ReadOnly);
  EXPECT_EQ(plain->Port, 0) << "an empty value leaves the default";
  EXPECT_EQ(plain->ConnectTimeout, 10) << "default connect timeout";
  EXPECT_EQ(plain->ReadTimeout, 30) << "default read timeout";

  // The file is rewritten with the section name in upper case and readonly=false; the changed
  // ReadOnly shows that the next lookup reads the new content instead of the earlier result.
  Write(path, "[DRABBET]\ndatabase=/srv/sample.sqlite\nreadonly=false\n");
  ASSERT_TRUE(TDatabaseAliases::Find(u"drabbet"));
  EXPECT_FALSE(TDatabaseAliases::Find(u"drabbet")->ReadOnly) << "readonly=false is followed";
}

// Make may fail an ASSERT or skip, which returns only from the lambda; the test body detects this
// through HasFatalFailure and IsSkipped.
struct BadFileCase {
  const char* What;
  std::function<void(const std::string& path)> Make;  // makes the alias file
  int Line;          // the line the message names; 0 for the file as a whole
  const char* Says;  // part of the message
};

const BadFileCase kBadFiles[] = {
    {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, 0, "not a regular file"},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }, 0, "folder"},
    {"a link to itself",
     [](const std::string& p) { ASSERT_EQ(symlink(p.c_str(), p.c_str()), 0); }, 0, "cannot be opened"},
    {"a file without read permission",
     [](const std::string& p) {
       // GTEST_SKIP leaves only this lambda, and IsSkipped in the test body then ends the case.
       if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
       Write(p, "[Shop]\ndatabase=/srv/shop.sqlite\n");
       chmod(p.c_str(), 0);
     },
     0, "cannot be opened"},
    {"binary data (a database file given as the alias file)",
     [](const std::string& p) {
       const char bytes[] = "[Shop]\ndatabase=/srv/shop.sqlite\nSQLite format 3\0\x10\0\x01\x01";
       Write(p, std::string(bytes, sizeof bytes - 1));
     },
     3, "binary"},
    {"text that is not UTF-8", [](const std::string& p) { Write(p, "[Shop]\ndatabase=/srv/caf\xe9.sqlite\n"); }, 2,
     "UTF-8"},
    {"larger than the limit",
     [](const std::string& p) {
       // The file grows until it is past 256 * 1024 bytes, so it is just over the limit that the
       // message names.
       std::string text = "[Shop]\ndatabase=/srv/shop.sqlite\n";
       while (text.size() <= 256 * 1024) text += "; a comment line that only makes the file larger\n";
       Write(p, text);
     },
     0, "larger than 256 KiB"},
    {"a password key",
     [](const std::string& p) { Write(p, "[Shop]\ndriver=postgresql\npassword=secret\n"); }, 3, "password"},
    {"a password inside options",
     [](const std::string& p) {
       Write(p, "[Shop]\ndriver=postgresql\noptions=\"sslmode=require;password=secret\"\n");
     },
     3, "password"},
    {"a password first in options",
     [](const std::string& p) { Write(p, "[Shop]\ndriver=postgresql\n\noptions=Password = secret\n"); }, 4,
     "password"},
    {"sections whose names differ only in case",
     [](const std::string& p) { Write(p, "[Shop]\ndatabase=/srv/a.sqlite\n\n[SHOP]\ndatabase=/srv/b.sqlite\n"); }, 4,
     "first is [Shop] on line 1"},
    {"a line that is neither section nor key",
     [](const std::string& p) { Write(p, "[Shop]\ndatabase /srv/shop.sqlite\n"); }, 2, "key=value"},
    {"a section without its bracket",
     [](const std::string& p) { Write(p, "# aliases\n[Shop\ndatabase=/srv/shop.sqlite\n"); }, 2, "closing ]"},
    {"a read-only flag that is no boolean",
     [](const std::string& p) { Write(p, "[Shop]\ndatabase=/srv/shop.sqlite\nreadonly=maybe\n"); }, 3,
     "true or false"},
    {"a timeout that is no number",
     [](const std::string& p) { Write(p, "[Shop]\ndatabase=/srv/shop.sqlite\nread_timeout=soon\n"); }, 3,
     "whole number"},
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.What; }

class BadAliasFile : public AliasFile, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadAliasFile, IsAnErrorNamingTheFileAndLine) {
  // When Make has failed or skipped, the test returns before it creates the fallback database or
  // starts the lookup.
  GetParam().Make(path);
  if (IsSkipped() || HasFatalFailure()) return;
  // The embedded database the report would otherwise fall back to.
  fs::create_directories(Dir() + "/data/vxreport");
  // An empty SHOP.sqlite in the data folder: if the refused file were ignored, the lookup of shop
  // could resolve to this database, and no error naming the alias file would come back.
  Write(Dir() + "/data/vxreport/SHOP.sqlite", "");
  // Looked up on a thread of its own: a lookup that blocks (on a FIFO) fails the test
  // instead of hanging it.
  std::future<std::string> lookup = std::async(std::launch::async, [] {
    // A lookup that returns instead of throwing gives a message without the path or the expected
    // words, so the checks below fail and still show whether the alias was found.
    try {
      return std::string("no error: ") + (TDatabaseAliases::Find(u"shop") ? "found" : "missing");
    } catch (const EDatabaseError& e) {
      return std::string(e.what());
    }
  });
  // After five seconds the FIFO is opened for writing without blocking. A reader that is blocked
  // opening it can then go on, and it sees end of file once this writer closes, so the thread ends
  // before the test fails.
  if (lookup.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);  // lets a blocked reader go on
    if (fd >= 0) close(fd);
    // The future that std::async returns would block in its destructor anyway; waiting here
    // finishes the thread before FAIL returns.
    lookup.wait();
    FAIL() << "reading the alias file blocked";
  }
  const std::string message = lookup.get();
  // Every message must contain the full path of the alias file.
  EXPECT_NE(message.find(path), std::string::npos) << "the file is named: " << message;
  if (GetParam().Line > 0) {
    EXPECT_NE(message.find("line " + std::to_string(GetParam().Line)), std::string::npos)
        << "line " << GetParam().Line << " is named: " << message;
  }
  EXPECT_NE(message.find(GetParam().Says), std::string::npos) << "expected '" << GetParam().Says << "' in: " << message;
}

INSTANTIATE_TEST_SUITE_P(Refused, BadAliasFile, ::testing::ValuesIn(kBadFiles), ByWhat());

}  // namespace
