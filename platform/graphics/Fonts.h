// The font engine: one place that measures and maps every string, from unhinted design
// metrics, so a width measured while a page is recorded is the width drawn on every device.
// Tests install TFixedFontEngine to make layout rules exact to the unit.
#pragma once
#include <map>
#include <memory>
#include <utility>
#include <vector>
#include "platform/core/Types.h"
#include "platform/graphics/Graphics.h"

namespace vx {

struct TGlyphMapping;  // glyph ids and faces for drawing (FontFace.h)

// Metrics of a face, in ems (1.0 = the em height). Ascent + Descent is the cell height;
// its excess over 1.0 is the internal leading.
struct TFaceMetrics {
  double Ascent = 0.88;
  double Descent = 0.12;
  double ExternalLeading = 0;
  double AveCharWidth = 0.5;
  double MaxCharWidth = 1.0;
  double UnderlinePosition = 0.1;   // below the baseline
  double UnderlineThickness = 0.05;
  double StrikeoutPosition = 0.3;   // above the baseline
};

// The face-selecting part of a font description ("@" faces are looked up without the "@").
struct TFontKey {
  String Name;
  bool Bold = false;
  bool Italic = false;
  TFontPitch Pitch = fpDefault;
  static TFontKey Of(const TFont& font);
  bool operator<(const TFontKey& o) const;
};

class TFontEngine {
 public:
  virtual ~TFontEngine() = default;
  virtual TFaceMetrics Metrics(const TFontKey& key) = 0;
  // Advance of every UTF-16 code unit in ems (0 for the second unit of a surrogate pair).
  virtual void Advances(const TFontKey& key, StringView text, std::vector<double>& out) = 0;
  // Kerning pairs of the face in ems (only pairs of BMP characters).
  virtual std::vector<std::pair<std::pair<char16_t, char16_t>, double>> KerningPairs(
      const TFontKey& key) = 0;
  // Glyphs to draw text with; vertical asks for the vertical forms of an "@" face.
  virtual void MapGlyphs(const TFontKey& key, StringView text, bool vertical,
                         TGlyphMapping& out) = 0;
};

// The installed engine (by default the system engine over the installed fonts).
std::shared_ptr<TFontEngine> FontEngine();
void SetFontEngine(std::shared_ptr<TFontEngine> engine);  // nullptr restores the default

// Installs an engine for the lifetime of the object and restores the previous one.
class TScopedFontEngine {
 public:
  explicit TScopedFontEngine(std::shared_ptr<TFontEngine> engine);
  ~TScopedFontEngine();
  TScopedFontEngine(const TScopedFontEngine&) = delete;
  TScopedFontEngine& operator=(const TScopedFontEngine&) = delete;

 private:
  std::shared_ptr<TFontEngine> previous_;
};

// Every character has the same advance (in ems) unless given its own; fixed ascent and
// descent. Glyphs are drawn with the system engine's default face at these positions.
class TFixedFontEngine : public TFontEngine {
 public:
  explicit TFixedFontEngine(double advance = 1.0, double ascent = 0.8, double descent = 0.2,
                            double externalLeading = 0.0);
  void SetAdvance(char16_t c, double advance) { own_[c] = advance; }
  void SetKerning(char16_t first, char16_t second, double amount) { kern_[{first, second}] = amount; }

  TFaceMetrics Metrics(const TFontKey& key) override;
  void Advances(const TFontKey& key, StringView text, std::vector<double>& out) override;
  std::vector<std::pair<std::pair<char16_t, char16_t>, double>> KerningPairs(
      const TFontKey& key) override;
  void MapGlyphs(const TFontKey& key, StringView text, bool vertical,
                 TGlyphMapping& out) override;

 private:
  double advance_;
  TFaceMetrics metrics_;
  std::map<char16_t, double> own_;
  std::map<std::pair<char16_t, char16_t>, double> kern_;
};

// The installed family that a face name resolves to: the substitution table for the
// Japanese desktop faces reports name ("ＭＳ Ｐゴシック" -> a proportional Gothic, "ＭＳ 明朝"
// -> a fixed-pitch Mincho, ...), else the name itself when installed, else a default family.
String ResolveFontFamily(StringView faceName, TFontPitch pitch = fpDefault);

}  // namespace vx
