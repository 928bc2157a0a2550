/*
 * Implements the stored-form views of a font and a pen. Each getter and setter forwards to the
 * wrapped object. DeclareProperties registers them under their stored names, with colour names for
 * colours. Assign copies from a view of the same kind and otherwise defers to the base class.
 */
#include "platform/graphics/PersistentGraphics.h"

namespace vx {

const std::vector<std::pair<std::string, int64_t>>& ColorIdents() {
  // Built once, on the first call, and shared by the font's and the pen's Color property.
  static const std::vector<std::pair<std::string, int64_t>> idents = {
      {"clBlack", clBlack},     {"clMaroon", clMaroon},   {"clGreen", clGreen},
      {"clOlive", clOlive},     {"clNavy", clNavy},       {"clPurple", clPurple},
      {"clTeal", clTeal},       {"clGray", clGray},       {"clSilver", clSilver},
      {"clRed", clRed},         {"clLime", clLime},       {"clYellow", clYellow},
      {"clBlue", clBlue},       {"clFuchsia", clFuchsia}, {"clAqua", clAqua},
      {"clWhite", clWhite},     {"clNone", clNone},       {"clDefault", clDefault},
      {"clWindowText", clWindowText}, {"clWindow", clWindow}, {"clBtnFace", clBtnFace},
      {"clBtnText", clBtnText},
  };
  return idents;
}

void TFontProperties::Assign(const TPersistent* Source) {
  if (const auto* s = dynamic_cast<const TFontProperties*>(Source)) {
    // The resolution is copied before the other attributes, and the height is written again after
    // them. The height therefore ends as the source's value, read with the source's resolution.
    FFont.SetPixelsPerInch(s->FFont.PixelsPerInch());
    FFont.Assign(s->FFont);
    FFont.SetHeight(s->FFont.Height());
    return;
  }
  // A source of any other kind is handed to the base class's Assign.
  TPersistent::Assign(Source);
}

// A stored resolution outside any sensible range is ignored: the height would convert to
// nonsense points, and 0 would divide.
void TFontProperties::SetPixelsPerInch(Integer v) {
  if (v > 0 && v <= 100000) FFont.SetPixelsPerInch(v);
}

void TFontProperties::DeclareProperties(TPropertyList& props) {
  using T = TFontProperties;
  props.Integer("Charset", &T::Charset, &T::SetCharset);
  props.Integer("Color", &T::Color, &T::SetColor).Idents(ColorIdents());
  props.Integer("Height", &T::Height, &T::SetHeight);
  props.String("Name", &T::Name, &T::SetName);
  props.Set("Style", &T::Style, &T::SetStyle, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  props.Integer("PixelsPerInch", &T::PixelsPerInch, &T::SetPixelsPerInch);
}

void TPenProperties::Assign(const TPersistent* Source) {
  if (const auto* s = dynamic_cast<const TPenProperties*>(Source)) {
    FPen.Assign(s->FPen);
    return;
  }
  TPersistent::Assign(Source);
}

void TPenProperties::SetStyle(Integer v) {
  // A stored value outside psSolid..psAlternate is ignored, so the pen keeps its current style.
  if (v >= psSolid && v <= psAlternate) FPen.SetStyle(static_cast<TPenStyle>(v));
}

void TPenProperties::DeclareProperties(TPropertyList& props) {
  using T = TPenProperties;
  props.Integer("Color", &T::Color, &T::SetColor).Idents(ColorIdents());
  props.Enum("Style", &T::Style, &T::SetStyle,
             {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear",
              "psInsideFrame", "psUserStyle", "psAlternate"});
  props.Integer("Width", &T::Width, &T::SetWidth);
}

}  // namespace vx
