// Stored-form views of a font and a pen. TFont and TPen are plain value classes; a component
// that stores one as a published sub-object ("Font.Height = -29") publishes one of these
// views over its own font or pen, which it keeps owning.
#pragma once
#include "platform/core/Classes.h"
#include "platform/graphics/Graphics.h"

namespace vx {

// Charset, Color, Height, Name, Style and the font's resolution (PixelsPerInch), so that a
// height in report units reads back with the resolution it was made for.
class TFontProperties : public TPersistent {
 public:
  explicit TFontProperties(TFont& Font) : FFont(Font) {}
  TFont& Font() const { return FFont; }
  // From another view: every attribute, the height and resolution exactly as they are.
  void Assign(const TPersistent* Source) override;
  void DeclareProperties(TPropertyList& props) override;

  Integer Charset() const { return FFont.Charset(); }
  void SetCharset(Integer v) { FFont.SetCharset(static_cast<TFontCharset>(v)); }
  Integer Color() const { return FFont.Color(); }
  void SetColor(Integer v) { FFont.SetColor(v); }
  Integer Height() const { return FFont.Height(); }
  void SetHeight(Integer v) { FFont.SetHeight(v); }
  String Name() const { return FFont.Name(); }
  void SetName(const String& v) { FFont.SetName(v); }
  Integer Style() const { return FFont.Style().Bits(); }
  void SetStyle(Integer v) { FFont.SetStyle(TFontStyles::FromBits(static_cast<uint8_t>(v))); }
  Integer PixelsPerInch() const { return FFont.PixelsPerInch(); }
  void SetPixelsPerInch(Integer v);

 private:
  TFont& FFont;
};

// Color, Style and Width of a pen.
class TPenProperties : public TPersistent {
 public:
  explicit TPenProperties(TPen& Pen) : FPen(Pen) {}
  TPen& Pen() const { return FPen; }
  void Assign(const TPersistent* Source) override;
  void DeclareProperties(TPropertyList& props) override;

  Integer Color() const { return FPen.Color(); }
  void SetColor(Integer v) { FPen.SetColor(v); }
  Integer Style() const { return FPen.Style(); }
  void SetStyle(Integer v);
  Integer Width() const { return FPen.Width(); }
  void SetWidth(Integer v) { FPen.SetWidth(v); }

 private:
  TPen& FPen;
};

// The colour names a stored form writes instead of numbers.
const std::vector<std::pair<std::string, int64_t>>& ColorIdents();

}  // namespace vx
