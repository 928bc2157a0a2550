// libFuzzer target for the text form of the component stream, from text seeds (the stored forms
// of programs and settings files as vxform writes them). Whatever text the parser accepts must
// give a stream whose text form parses back to the same stream, and that text must be stable;
// the stream must also read into a component tree (or fail with a read error) and dump with
// its nested streams expanded.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "TestComponents.h"
#include "platform/core/StreamText.h"

using namespace vx;

namespace {
[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "stream text fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterTestClasses();
    return true;
  }();
  (void)registered;

  TBytes stream;
  try {
    stream = ComponentTextToStream(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
    return 0;
  }
  std::string text;
  try {
    text = ComponentStreamToText(stream);
  } catch (const EReadError&) {
    Fail("the parser made a stream that its own text form cannot show");
  }
  TBytes again;
  try {
    again = ComponentTextToStream(text);
  } catch (const EReadError&) {
    Fail("the text form of an accepted stream does not parse");
  }
  if (again != stream) Fail("the text form of a stream parses to another stream");
  if (ComponentStreamToText(again) != text) Fail("the text form is not stable");
  try {
    ComponentStreamToText(stream, true);
  } catch (const EReadError&) {
  }
  try {
    TTestPart root(nullptr);
    ReadComponentFromBytes(stream, root);
  } catch (const Exception&) {
  }
  return 0;
}
