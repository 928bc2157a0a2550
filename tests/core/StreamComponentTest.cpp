// Writing and reading whole component trees: properties of every kind, extra values,
// references, children, loading state, and the errors of malformed streams.
#include <gtest/gtest.h>

#include "TestComponents.h"
#include "platform/core/StreamText.h"
#include "support/TestNames.h"

using namespace vx;

namespace {

class ComponentStream : public ::testing::Test {
 protected:
  // Runs before each test so the reader can create children from the class names in the stream.
  void SetUp() override { RegisterTestClasses(); }

  static std::unique_ptr<TTestPart> MakeForm() { return MakeTestForm(); }
};

TEST_F(ComponentStream, TreeRoundTripsThroughBytes) {
  auto form = MakeForm();
  const TBytes bytes = WriteComponentToBytes(*form);

  TTestPart back(nullptr);
  ReadComponentFromBytes(bytes, back);
  EXPECT_EQ(back.Name(), u"Form1");
  ASSERT_EQ(back.ComponentCount(), 2);
  // FindComponent ignores case, so "part1" finds the component named Part1.
  auto* p1 = dynamic_cast<TTestPart*>(back.FindComponent(u"part1"));
  auto* p2 = dynamic_cast<TTestPart*>(back.FindComponent(u"Part2"));
  ASSERT_TRUE(p1 && p2);
  EXPECT_EQ(p1->Width(), 2099);
  EXPECT_EQ(p1->Caption(), u"自動給紙選択");
  EXPECT_FALSE(p1->Visible());
  EXPECT_EQ(p1->Align(), taBottom);
  EXPECT_EQ(p1->Styles(), (1u << tsBold) | (1u << tsUnderline));
  // A non-integer value written as a float must come back within double precision.
  EXPECT_DOUBLE_EQ(p1->Ratio(), 2969.0 / 2099.0);
  EXPECT_EQ(p1->Color(), 255);
  EXPECT_EQ(p1->Tag(), -5);
  EXPECT_EQ(p1->Buddy(), p2);
  EXPECT_EQ(p1->Font()->Height(), -29);
  EXPECT_EQ(p1->Font()->Name(), u"ＭＳ Ｐゴシック");
  ASSERT_EQ(p1->Items()->Count(), 2);
  EXPECT_EQ(static_cast<TTestItem*>(p1->Items()->Items(0))->Caption(), u"Cost");
  EXPECT_EQ(static_cast<TTestItem*>(p1->Items()->Items(0))->Width(), 211);
  EXPECT_EQ(static_cast<TTestItem*>(p1->Items()->Items(1))->Width(), 8);
  EXPECT_EQ(p1->Values, (std::vector<int>{2099, 30, 9}));
  EXPECT_EQ(p1->ValuesText, u"A4 210 x 297 mm");
  EXPECT_EQ(p1->Blob, (std::vector<uint8_t>{0, 1, 2, 0xFF}));
  // Defaults stay defaults on the untouched component.
  EXPECT_TRUE(p2->Visible());
  EXPECT_EQ(p2->Buddy(), nullptr);

  // Written again, the loaded tree gives the same bytes.
  EXPECT_EQ(WriteComponentToBytes(back), bytes);
}

// A class name whose length byte would read as a filer-flag byte (F0 to FF) gets a bare flag
// byte first, from the writer and from the text form alike.
template <size_t N> class TLongNamedPart : public TTestPart {
 public:
  using TTestPart::TTestPart;
  // The stored name is exactly N bytes long: "T" plus N - 1 letters.
  static std::string StoredName() { return "T" + std::string(N - 1, 'L'); }
};

// 239 (0xEF) stays below the flag range, while 240 (0xF0) and 255 (0xFF) are its first and last
// values.
TEST_F(ComponentStream, ClassNamesOf240BytesAndMoreSurviveBothForms) {
  RegisterClass<TLongNamedPart<239>>(TLongNamedPart<239>::StoredName());
  RegisterClass<TLongNamedPart<240>>(TLongNamedPart<240>::StoredName());
  RegisterClass<TLongNamedPart<255>>(TLongNamedPart<255>::StoredName());
  TTestPart form(nullptr);
  form.SetName(u"Form1");
  (new TLongNamedPart<239>(&form))->SetName(u"A");
  (new TLongNamedPart<240>(&form))->SetName(u"B");
  (new TLongNamedPart<255>(&form))->SetName(u"C");
  const TBytes bytes = WriteComponentToBytes(form);

  TTestPart back(nullptr);
  ReadComponentFromBytes(bytes, back);
  ASSERT_EQ(back.ComponentCount(), 3);
  // The lengths show that each child was created from its own registered long class.
  EXPECT_EQ(back.Components(0)->ClassName().size(), 239u);
  EXPECT_EQ(back.Components(1)->ClassName().size(), 240u);
  EXPECT_EQ(back.Components(2)->ClassName().size(), 255u);
  EXPECT_EQ(back.Components(2)->Name(), u"C");

  const std::string text = ComponentStreamToText(bytes);
  // Converting to text and back must give identical bytes, the extra flag bytes included.
  EXPECT_EQ(ComponentTextToStream(text), bytes) << text;
  // Text written by hand, without the flag byte, gets it too.
  const std::string handWritten = "object Form1: TTestPart\n  object C: " +
                                  TLongNamedPart<255>::StoredName() + "\n  end\nend\n";
  TTestPart fromText(nullptr);
  ReadComponentFromBytes(ComponentTextToStream(handWritten), fromText);
  ASSERT_EQ(fromText.ComponentCount(), 1);
  EXPECT_EQ(fromText.Components(0)->ClassName(), TLongNamedPart<255>::StoredName());
}

TEST_F(ComponentStream, DefaultsAndEmptyValuesAreNotWritten) {
  TTestPart part(nullptr);
  part.SetName(u"P");
  const TBytes bytes = WriteComponentToBytes(part);
  // Signature, class, name; Width and Font.Height have no declared default, the byte block
  // is always written; everything else is at its default.
  const TBytes expected = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'P', 'a', 'r', 't', 1, 'P',
                           5, 'W', 'i', 'd', 't', 'h', 0x02, 0,
                           11, 'F', 'o', 'n', 't', '.', 'H', 'e', 'i', 'g', 'h', 't', 0x02, 0xDB,
                           4, 'B', 'l', 'o', 'b', 0x0A, 0, 0, 0, 0,
                           0, 0};
  EXPECT_EQ(bytes, expected);
  TTestPart back(nullptr);
  ReadComponentFromBytes(bytes, back);
  EXPECT_EQ(back.Font()->Height(), -37);
  // Writing the loaded part again gives the same bytes, so the default font height survives the
  // round trip.
  EXPECT_EQ(WriteComponentToBytes(back), bytes);
}

TEST_F(ComponentStream, LoadingStateAndLoadedOrder) {
  auto form = MakeForm();
  const TBytes bytes = WriteComponentToBytes(*form);
  TTestPart back(nullptr);
  ReadComponentFromBytes(bytes, back);
  auto* p1 = static_cast<TTestPart*>(back.FindComponent(u"Part1"));
  // Setters run while csLoading is set. csLoading is still set inside Loaded, and Loaded runs once
  // on the root and once on the child. Both csLoading and csReading are cleared after the read.
  EXPECT_TRUE(p1->WidthSetWhileLoading);
  EXPECT_EQ(back.LoadedCalls, 1);
  EXPECT_EQ(p1->LoadedCalls, 1);
  EXPECT_TRUE(p1->LoadingInLoaded);
  EXPECT_EQ(back.ComponentState() & (csLoading | csReading), 0u);
  EXPECT_EQ(p1->ComponentState() & (csLoading | csReading), 0u);
}

TEST_F(ComponentStream, ExistingChildIsFilledInsteadOfCreated) {
  auto form = MakeForm();
  const TBytes bytes = WriteComponentToBytes(*form);
  TTestPart back(nullptr);
  // A child that already exists with a matching name gets the streamed values instead of a new
  // child being made, so the count stays 2 and its position is kept.
  auto* existing = new TTestPart(&back);
  existing->SetName(u"Part1");
  ReadComponentFromBytes(bytes, back);
  EXPECT_EQ(back.ComponentCount(), 2);
  EXPECT_EQ(back.Components(0), existing);
  EXPECT_EQ(existing->Width(), 2099);
}

TEST_F(ComponentStream, ReferenceToOwnedSubComponentUsesQualifiedPath) {
  auto form = MakeForm();
  auto* p2 = static_cast<TTestPart*>(form->FindComponent(u"Part2"));
  auto* inner = new TTestPart(p2);
  inner->SetName(u"Default");
  inner->SetSubComponent(true);
  auto* p1 = static_cast<TTestPart*>(form->FindComponent(u"Part1"));
  p1->SetBuddy(inner);
  const TBytes bytes = WriteComponentToBytes(*form);
  const std::string text(bytes.begin(), bytes.end());
  // A reference to a sub-component is stored as an identifier, type 0x07 with length 13 for
  // "Part2.Default", qualified by the owner's name.
  EXPECT_NE(text.find("\x07\x0DPart2.Default"), std::string::npos);

  // The reader finds the sub-component that Part2's construction would have made.
  TTestPart back(nullptr);
  // The tree is built by hand the way Part2 would build it, because the stream holds no record of
  // the sub-component.
  auto* b2 = new TTestPart(&back);
  b2->SetName(u"Part2");
  auto* bInner = new TTestPart(b2);
  bInner->SetName(u"Default");
  ReadComponentFromBytes(bytes, back);
  EXPECT_EQ(static_cast<TTestPart*>(back.FindComponent(u"Part1"))->Buddy(), bInner);
  EXPECT_EQ(b2->ComponentCount(), 1);  // the sub-component was not written as a child
}

TEST_F(ComponentStream, UnresolvableReferenceIsDropped) {
  auto form = MakeForm();
  TBytes bytes = WriteComponentToBytes(*form);
  // Rename the referenced "Part2" inside the reference only.
  std::string s(bytes.begin(), bytes.end());
  size_t at = s.find("\x07\x05Part2");
  ASSERT_NE(at, std::string::npos);
  // at points to the 0x07 byte, at + 1 to the length 5, and at + 2 to at + 6 to "Part2", so at + 6
  // turns the '2' into 'X'. The reference then names "PartX", which does not exist.
  bytes[at + 6] = 'X';
  TTestPart back(nullptr);
  ReadComponentFromBytes(bytes, back);
  EXPECT_EQ(static_cast<TTestPart*>(back.FindComponent(u"Part1"))->Buddy(), nullptr);
}

TEST_F(ComponentStream, RootTakesTheStreamName) {
  TTestPart a(nullptr);
  a.SetName(u"Stored");
  TTestPart b(nullptr);
  b.SetName(u"Before");
  // The root keeps its object but takes the name stored in the stream.
  ReadComponentFromBytes(WriteComponentToBytes(a), b);
  EXPECT_EQ(b.Name(), u"Stored");
}

TEST_F(ComponentStream, FreedReferenceIsDroppedByNotification) {
  auto form = MakeForm();
  auto* p1 = static_cast<TTestPart*>(form->FindComponent(u"Part1"));
  // Freeing Part2 sends a removal notice that makes Part1 clear its Buddy, so no dangling pointer
  // is left behind.
  delete form->FindComponent(u"Part2");
  EXPECT_EQ(p1->Buddy(), nullptr);
  EXPECT_EQ(form->ComponentCount(), 1);
}

// Malformed input ------------------------------------------------------------------------

TEST_F(ComponentStream, EveryTruncationRaisesReadError) {
  auto form = MakeForm();
  const TBytes bytes = WriteComponentToBytes(*form);
  // Every prefix of a valid stream, from zero bytes up to one byte short, must raise EReadError
  // and must not leave the root stuck in csLoading.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TTestPart back(nullptr);
    EXPECT_THROW(ReadComponentFromBytes(bytes.data(), n, back), EReadError) << "length " << n;
    EXPECT_EQ(back.ComponentState() & csLoading, 0u);
  }
}

struct BadCase {
  const char* What;
  TBytes Bytes;
};

class MalformedStream : public ComponentStream, public ::testing::WithParamInterface<BadCase> {};

// Signature, class "TTestPart" (9 bytes) and component name "P". Each case appends its properties
// after this.
TBytes Header() { return {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'P', 'a', 'r', 't', 1, 'P'}; }
TBytes With(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_P(MalformedStream, RaisesReadError) {
  TTestPart back(nullptr);
  EXPECT_THROW(ReadComponentFromBytes(GetParam().Bytes, back), EReadError) << GetParam().What;
}

// Each record gives a class, an empty name (0) and an empty property list (0), and is never
// closed. Each record is therefore a child of the one before it, 200 levels deep.
TBytes DeepChildren() {
  TBytes b = With(Header(), {0});
  for (int i = 0; i < 200; ++i) b = With(b, {9, 'T', 'T', 'e', 's', 't', 'P', 'a', 'r', 't', 0, 0});
  return b;
}


// The lengths 0x7FFFFFFF and 0xFFFFFFFF, and the four-byte block length 00 00 00 80 read
// little-endian, all point far past the few bytes that follow. Align is given the integer 9 and an
// unknown name. The unknown-class case first ends the root's properties with 0 and then starts a
// child.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedStream,
    ::testing::Values(
        BadCase{"wrong signature", {'T', 'P', 'F', '1', 0, 0, 0, 0}},
        BadCase{"unknown property", With(Header(), {3, 'F', 'o', 'o', 0x02, 1, 0, 0})},
        BadCase{"unknown sub-object property",
                With(Header(), {8, 'F', 'o', 'n', 't', '.', 'F', 'o', 'o', 0x02, 1, 0, 0})},
        BadCase{"string length past the end",
                With(Header(), {7, 'C', 'a', 'p', 't', 'i', 'o', 'n', 0x0C, 0xFF, 0xFF, 0xFF, 0x7F, 'a'})},
        BadCase{"wide string count past the end",
                With(Header(), {7, 'C', 'a', 'p', 't', 'i', 'o', 'n', 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0})},
        BadCase{"byte block past the end",
                With(Header(), {4, 'B', 'l', 'o', 'b', 0x0A, 0x00, 0x00, 0x00, 0x80, 1, 2})},
        BadCase{"unknown type byte", With(Header(), {5, 'W', 'i', 'd', 't', 'h', 0x42, 0, 0})},
        BadCase{"integer property given a string",
                With(Header(), {5, 'W', 'i', 'd', 't', 'h', 0x06, 1, 'x', 0, 0})},
        BadCase{"unknown enumeration member",
                With(Header(), {5, 'A', 'l', 'i', 'g', 'n', 0x07, 3, 'a', 'b', 'c', 0, 0})},
        BadCase{"enumeration out of range", With(Header(), {5, 'A', 'l', 'i', 'g', 'n', 0x02, 9, 0, 0})},
        BadCase{"unknown class of a child", With(Header(), {0, 6, 'T', 'N', 'o', 'n', 'e', 'x', 1, 'C', 0, 0, 0})},
        BadCase{"child nesting too deep", DeepChildren()}),
    ByWhat());

TEST(StreamValues, SkippingDeeplyNestedListsStopsAtTheDepthLimit) {
  // Each 0x01 byte opens another list, so skipping one value would go 100000 levels deep if the
  // reader had no limit.
  TBytes b(100000, 0x01);
  TReader r(b.data(), b.size());
  EXPECT_THROW(r.SkipValue(), EReadError);
}

}  // namespace
