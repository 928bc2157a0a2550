/*
 * Implements the face-selection key, the scoped swap of the installed engine, and the fixed-metric
 * engine. TFixedFontEngine answers metrics and advances from its own numbers, with per-character
 * overrides and kerning pairs, but maps glyphs through the system face for the same key.
 */
#include <tuple>

#include "platform/graphics/FontFace.h"
#include "platform/graphics/Fonts.h"

namespace vx {

TFontKey TFontKey::Of(const TFont& font) {
  TFontKey k;
  StringView name = font.Name();
  // An "@" (vertical) face yields the same key as its horizontal face, so "@MS Gothic" and "MS
  // Gothic" compare equal.
  if (!name.empty() && name[0] == u'@') name.remove_prefix(1);
  k.Name = String(name);
  k.Bold = font.Style().Contains(fsBold);
  k.Italic = font.Style().Contains(fsItalic);
  k.Pitch = font.Pitch();
  return k;
}

bool TFontKey::operator<(const TFontKey& o) const {
  // Lexicographic over all four fields, so keys that differ only in style or pitch stay distinct
  // map keys.
  return std::tie(Name, Bold, Italic, Pitch) < std::tie(o.Name, o.Bold, o.Italic, o.Pitch);
}

TScopedFontEngine::TScopedFontEngine(std::shared_ptr<TFontEngine> engine)
    : previous_(FontEngine()) {
  SetFontEngine(std::move(engine));
}

TScopedFontEngine::~TScopedFontEngine() { SetFontEngine(previous_); }

TFixedFontEngine::TFixedFontEngine(double advance, double ascent, double descent,
                                   double externalLeading)
    : advance_(advance) {
  metrics_.Ascent = ascent;
  metrics_.Descent = descent;
  metrics_.ExternalLeading = externalLeading;
  metrics_.AveCharWidth = advance;
  metrics_.MaxCharWidth = advance;
}

TFaceMetrics TFixedFontEngine::Metrics(const TFontKey&) {
  TFaceMetrics m = metrics_;
  // Per-character advances can raise MaxCharWidth but never lower it: advance 1.0 with 'W' set to
  // 1.5 reports 1.5.
  for (auto& [c, a] : own_) m.MaxCharWidth = std::max(m.MaxCharWidth, a);
  return m;
}

void TFixedFontEngine::Advances(const TFontKey&, StringView text, std::vector<double>& out) {
  // Zero-filled so skipped units report 0; with the default advance, "a" plus a surrogate pair
  // gives [1.0, 1.0, 0].
  out.assign(text.size(), 0.0);
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= 0xDC00 && c < 0xE000 && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00)
      continue;  // second half of a pair
    // Control units such as tab and newline take no width.
    if (c < 0x20) continue;
    auto it = own_.find(c);
    out[i] = it != own_.end() ? it->second : advance_;
  }
}

std::vector<std::pair<std::pair<char16_t, char16_t>, double>> TFixedFontEngine::KerningPairs(
    const TFontKey&) {
  // Returned in key order; the key is ignored, so every face shares these pairs.
  return {kern_.begin(), kern_.end()};
}

void TFixedFontEngine::MapGlyphs(const TFontKey& key, StringView text, bool vertical,
                                 TGlyphMapping& out) {
  // Draw with the real face's glyphs so pictures stay readable; positions are ours.
  FontEngine();  // keeps the system engine initialised
  // One face only: every mapped glyph uses index 0, and unmapped units keep face -1 and draw
  // nothing.
  out.faces.assign(1, SystemFace(key));
  out.glyphs.assign(text.size(), {});
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    // Both surrogate units are skipped, so a non-BMP character draws nothing here although
    // Advances gives its first unit a width.
    if (c < 0x20 || (c >= 0xD800 && c < 0xE000)) continue;
    QList<quint32> g = out.faces[0].raw.glyphIndexesForString(QString(QChar(c)));
    if (g.isEmpty()) continue;
    out.glyphs[i] = {0, g[0], vertical && IsUprightInVertical(c)};
  }
}

}  // namespace vx
