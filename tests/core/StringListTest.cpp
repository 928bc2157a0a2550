// TStringList: editing, text, sorting, and reading text files in their encodings.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "platform/core/StringList.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

// The list looks strings up without regard to case: "letter" finds "Letter" at index 1, and a
// string that is not there gives -1.
TEST(StringList, EditingAndLookup) {
  TStringList l;
  EXPECT_EQ(l.Add(u"A4"), 0);
  l.Add(u"Letter");
  l.Add(u"はがき");
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf(u"letter"), 1);
  EXPECT_EQ(l.IndexOf(u"B5"), -1);
  l.Delete(0);
  EXPECT_EQ(l.Strings(0), u"Letter");
  // Only two strings remain after deleting index 0, so index 2 is out of range and throws rather
  // than returning an empty string.
  EXPECT_THROW(l.Strings(2), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
  // Text ends every line with CR LF, the last one included.
  EXPECT_EQ(l.Text(), u"Letter\r\nはがき\r\n");
  // SetText accepts CR LF, a lone LF and a lone CR as line breaks, so this gives four lines.
  l.SetText(u"a\r\nb\nc\rd");
  EXPECT_EQ(l.Items(), (std::vector<String>{u"a", u"b", u"c", u"d"}));
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
}

TEST(StringList, SortIgnoresCase) {
  TStringList l;
  for (const char16_t* s : {u"b", u"A", u"c", u"a", u"B"}) l.Add(s);
  l.Sort();
  // Sorting ignores case, and ties keep the order they were added in: "A" was added before "a",
  // and "b" before "B".
  EXPECT_EQ(l.Items(), (std::vector<String>{u"A", u"a", u"b", u"B", u"c"}));
}

struct FileCase {
  const char* What;
  std::string Bytes;
};

class StringListFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(StringListFile, DecodesToTheSameLines) {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/t.txt";
  // Binary mode writes the bytes exactly as given, with no newline translation.
  std::ofstream(path, std::ios::binary) << GetParam().Bytes;
  TStringList l;
  l.LoadFromFile(FromUtf8(path));
  EXPECT_EQ(l.Items(), (std::vector<String>{u"日本語", u"abc"})) << GetParam().What;
}

// Each case holds the same two lines in a different encoding, with different line breaks and with
// or without a final break. The UTF-16 strings pass an explicit length of 18 because their zero
// bytes would otherwise end the literal early.
INSTANTIATE_TEST_SUITE_P(
    Encodings, StringListFile,
    ::testing::Values(
        FileCase{"UTF-8 without mark", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\nabc"},
        FileCase{"UTF-8 with mark", "\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\nabc\n"},
        FileCase{"UTF-16LE", std::string("\xFF\xFE\xE5\x65\x2C\x67\x9E\x8A\r\0\n\0a\0b\0c\0", 18)},
        FileCase{"UTF-16BE", std::string("\xFE\xFF\x65\xE5\x67\x2C\x8A\x9E\0\r\0\n\0a\0b\0c", 18)},
        FileCase{"Shift_JIS", "\x93\xFA\x96\x7B\x8C\xEA\r\nabc\r\n"}),
    ByWhat());

TEST(StringList, MissingFileRaisesOpenError) {
  TStringList l;
  EXPECT_THROW(l.LoadFromFile(u"/nonexistent/dir/file.txt"), EFOpenError);
}

}  // namespace
