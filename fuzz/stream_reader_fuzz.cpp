// libFuzzer target for the component stream: the binary reader on a component tree, the
// text form (which must give back every stream it accepts byte for byte) and the text parser.
#include <cstdlib>
#include <string_view>

#include "TestComponents.h"
#include "platform/core/StreamText.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = [] {
    RegisterTestClasses();
    return true;
  }();
  (void)registered;
  const std::span<const uint8_t> input(data, size);

  try {
    TTestPart root(nullptr);
    ReadComponentFromBytes(data, size, root);
    // Whatever was read must write and read again.
    const TBytes again = WriteComponentToBytes(root);
    TTestPart copy(nullptr);
    ReadComponentFromBytes(again, copy);
  } catch (const Exception&) {
  }

  try {
    const std::string text = ComponentStreamToText(input);
    const TBytes back = ComponentTextToStream(text);
    if (back.size() != size || !std::equal(back.begin(), back.end(), data)) std::abort();
    ComponentStreamToText(input, true);
  } catch (const EReadError&) {
  }

  try {
    ComponentTextToStream(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const EReadError&) {
  }
  return 0;
}
