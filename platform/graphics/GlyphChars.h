// Internal: the character a glyph of a face stands for, read back from the face's own
// character map. What a page reader falls back on for glyph runs recorded without their
// characters, and what a recording compares the drawn characters with, so it keeps only the
// characters the map would not give back.
#pragma once
#include <QRawFont>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vx {

// The character each glyph of a face stands for, from the face's character map. Where
// several characters share a glyph (a kanji and its radical or compatibility form), the
// ordinary one wins, since that is what report text is written with.
class TReverseCmap {
 public:
  explicit TReverseCmap(const QRawFont& face);
  // U+FFFD for a glyph no character maps to (a vertical or ligature form).
  char32_t CharOf(quint32 glyph) const {
    return glyph < chars_.size() && chars_[glyph] ? chars_[glyph] : U'\uFFFD';
  }

 private:
  static uint16_t U16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
  static uint32_t U32(const uint8_t* p) { return uint32_t(U16(p)) << 16 | U16(p + 2); }

  // 0: ordinary text; 1: anything else; 2: compatibility and private forms.
  static int Rank(char32_t c) {
    if ((c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0x2F800 && c <= 0x2FA1F) || (c >= 0xE000 && c <= 0xF8FF) ||
        (c >= 0x3200 && c <= 0x33FF))
      return 2;
    if (c < 0x2000 || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xFF00 && c <= 0xFFEF))
      return 0;
    return 1;
  }

  void Put(quint32 glyph, char32_t c) {
    if (glyph == 0 || glyph > 0xFFFF) return;
    if (glyph >= chars_.size()) chars_.resize(glyph + 1, 0);
    char32_t& slot = chars_[glyph];
    if (!slot || Rank(c) < Rank(slot)) slot = c;
  }

  void Parse(const uint8_t* p, size_t n) {
    if (n < 4) return;
    // The best subtable: a full Unicode map (format 12) before a BMP one (format 4).
    size_t best = 0;
    int bestScore = 0;
    const size_t tables = U16(p + 2);
    for (size_t i = 0; i < tables && 4 + 8 * (i + 1) <= n; ++i) {
      const uint8_t* rec = p + 4 + 8 * i;
      const uint16_t platform = U16(rec), encoding = U16(rec + 2);
      const size_t offset = U32(rec + 4);
      if (offset + 2 > n) continue;
      const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
      const uint16_t format = U16(p + offset);
      const int score = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
      if (score > bestScore) {
        bestScore = score;
        best = offset;
      }
    }
    if (bestScore == 2) Format12(p + best, n - best);
    else if (bestScore == 1) Format4(p + best, n - best);
  }

  void Format4(const uint8_t* t, size_t n) {
    if (n < 14) return;
    const size_t segs = U16(t + 6) / 2;
    const size_t need = 16 + 8 * segs;
    if (n < need) return;
    const uint8_t* ends = t + 14;
    const uint8_t* starts = ends + 2 * segs + 2;
    const uint8_t* deltas = starts + 2 * segs;
    const uint8_t* ranges = deltas + 2 * segs;
    for (size_t s = 0; s < segs; ++s) {
      const uint32_t start = U16(starts + 2 * s), end = U16(ends + 2 * s);
      const uint16_t delta = U16(deltas + 2 * s), range = U16(ranges + 2 * s);
      if (start > end || start == 0xFFFF) continue;
      for (uint32_t c = start; c <= end; ++c) {
        uint32_t g;
        if (range == 0) {
          g = (c + delta) & 0xFFFF;
        } else {
          const size_t at = size_t(ranges + 2 * s - t) + range + 2 * (c - start);
          if (at + 2 > n) break;
          g = U16(t + at);
          if (g) g = (g + delta) & 0xFFFF;
        }
        Put(g, c);
      }
    }
  }

  void Format12(const uint8_t* t, size_t n) {
    if (n < 16) return;
    const size_t groups = U32(t + 12);
    for (size_t i = 0; i < groups && 16 + 12 * (i + 1) <= n; ++i) {
      const uint8_t* g = t + 16 + 12 * i;
      const uint32_t start = U32(g), end = U32(g + 4), glyph = U32(g + 8);
      if (end < start || end > 0x10FFFF || end - start > 0x10000) continue;
      for (uint32_t c = start; c <= end; ++c) Put(glyph + (c - start), c);
    }
  }

  std::vector<char32_t> chars_;
};

// The map of a face, read once per face for the whole program and shared. Safe from any
// thread.
const TReverseCmap& CmapOf(const QRawFont& face);

// Held while a face is asked anything that reaches its font engine (its tables, metrics or
// advances) off the thread that paints: an engine keeps caches and a file position of its
// own and takes no lock for them. CmapOf takes it itself.
std::mutex& FaceQueryMutex();

}  // namespace vx
