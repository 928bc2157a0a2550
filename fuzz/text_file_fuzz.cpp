// libFuzzer target for text files as the toolkit prints them: decoding (byte-order marks,
// UTF-8, Shift_JIS), splitting into paragraphs, and laying every paragraph out into lines.
// The first two bytes choose the column width and the layout options; every line must make
// progress and describe exactly the characters it draws.
#include <cstdlib>
#include <memory>
#include <string_view>

#include "TextUtils/TextUtils.h"
#include "platform/core/Encoding.h"
#include "platform/core/StringList.h"
#include "platform/graphics/Fonts.h"

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool installed = [] {
    auto fixed = std::make_shared<TFixedFontEngine>(1.0, 0.8, 0.2);
    for (char16_t c = 32; c < 127; ++c) fixed->SetAdvance(c, 0.5);
    fixed->SetKerning(u'A', u'V', -0.25);
    SetFontEngine(fixed);
    return true;
  }();
  (void)installed;
  if (size < 2) return 0;
  const double width = 5 + data[0] % 200;  // report units
  const TFormatOptions chosen = TFormatOptions::FromBits(data[1]);
  const String text =
      DecodeTextBytes(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
  TStringList list;
  list.SetText(text);
  TFont font;
  font.SetHeight(-37);
  const double twips = 1440.0 / 254;
  TLineLayouter layouter(font, 254, 37 * twips, width * twips, chosen);
  TDXArray dx;
  for (const String& paragraph : list.Items()) {
    StringView rest = paragraph;
    while (!rest.empty()) {
      Integer offset = 0, count = 0;
      size_t consumed = 0;
      layouter.Layout(rest, offset, count, dx, consumed);
      if (consumed == 0 || consumed > rest.size()) std::abort();
      if (count < 1 || size_t(count) > rest.size() || dx.size() != size_t(count)) std::abort();
      for (Integer d : dx)
        if (d < -1000000 || d > 1000000) std::abort();
      rest.remove_prefix(consumed);
    }
  }
  return 0;
}
