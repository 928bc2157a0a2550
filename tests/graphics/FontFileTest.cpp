// The PDF writer reads the faces it embeds from their mapped font files. The face found must
// be the face drawn: a collection holds several faces, and a wrong pick would embed another
// face's names or glyphs without any error.
#include <gtest/gtest.h>

#include <QFont>
#include <QRawFont>
#include <span>
#include <string>

#include "platform/graphics/FontFile.h"

namespace {

std::span<const uint8_t> Bytes(const QByteArray& t) {
  return {reinterpret_cast<const uint8_t*>(t.constData()), size_t(t.size())};
}

vx::pdf::TFontTables TablesOf(const QRawFont& face) {
  return vx::MappedFontTables(face.familyName().toStdString(), Bytes(face.fontTable("head")),
                              Bytes(face.fontTable("maxp")), Bytes(face.fontTable("name")));
}

struct TFaceCase {
  const char* family;
  const char* why;
};

class MappedFontTablesTest : public ::testing::TestWithParam<TFaceCase> {};

// Every table the subsetter and the writer read, byte for byte as the font engine gives it.
TEST_P(MappedFontTablesTest, GiveTheDrawnFacesOwnTables) {
  QFont font(QString::fromUtf8(GetParam().family));
  font.setPixelSize(40);
  const QRawFont face = QRawFont::fromFont(font);
  if (!face.isValid() || face.familyName() != QString::fromUtf8(GetParam().family))
    GTEST_SKIP() << GetParam().family << " is not installed";
  const vx::pdf::TFontTables tables = TablesOf(face);
  ASSERT_TRUE(tables) << GetParam().family << ": its font file was not found";
  for (const char* tag : {"head", "maxp", "name", "cmap", "OS/2", "hmtx", "glyf", "CFF "}) {
    const uint32_t t = (uint32_t(uint8_t(tag[0])) << 24) | (uint32_t(uint8_t(tag[1])) << 16) |
                       (uint32_t(uint8_t(tag[2])) << 8) | uint8_t(tag[3]);
    const auto mapped = tables(t).Bytes;
    const QByteArray own = face.fontTable(tag);
    EXPECT_EQ(mapped.size(), size_t(own.size())) << GetParam().family << ", table " << tag;
    EXPECT_TRUE(std::equal(mapped.begin(), mapped.end(), Bytes(own).begin()))
        << GetParam().family << ", table " << tag << ": other bytes than the drawn face's";
  }
}

const TFaceCase kFaces[] = {
    {"IPAGothic", "a single face in a TrueType file"},
    {"Noto Sans CJK JP", "one face of a collection"},
    {"Noto Sans CJK KR", "another face of that collection"},
};

INSTANTIATE_TEST_SUITE_P(Faces, MappedFontTablesTest, ::testing::ValuesIn(kFaces),
                         [](const auto& info) {
                           std::string name = info.param.family;
                           std::erase(name, ' ');
                           return name;
                         });

// A family fontconfig does not list (a face loaded from memory, say): no tables, so the
// writer falls back on the engine's copy.
TEST(MappedFontTables, AreEmptyForAFaceWithNoFile) {
  const QByteArray head(54, '\1'), maxp(6, '\2'), name(6, '\3');
  EXPECT_FALSE(vx::MappedFontTables("No Such Family 4711", Bytes(head), Bytes(maxp), Bytes(name)));
}

}  // namespace
