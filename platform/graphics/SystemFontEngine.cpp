// The default font engine: faces through Qt's raw fonts with hinting off, advances from the
// design metrics, line metrics from the OS/2 table as the desktop platform reads them,
// vertical forms through HarfBuzz's 'vert' feature, and per-character fallback through
// fontconfig for characters the chosen face lacks.
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb.h>

#include <QFont>
#include <QString>
#include <QtEndian>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/graphics/FontFace.h"
#include "platform/graphics/Fonts.h"

namespace vx {

namespace {

// Asks Qt for the family at 1000 pixels without hinting and without font merging, then sets the
// raw font's size to its units per em. One pixel is then one font unit, so a pixel value divided
// by unitsPerEm is in ems: an advance of 1024 in a 2048-unit face is 0.5 em.
QRawFont LoadFace(const QString& family, bool bold, bool italic, TFontPitch pitch) {
  QFont f(family);
  f.setPixelSize(1000);
  f.setBold(bold);
  f.setItalic(italic);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline));
  if (pitch == fpFixed) f.setFixedPitch(true);
  QRawFont raw = QRawFont::fromFont(f);
  if (raw.isValid() && raw.unitsPerEm() > 0) raw.setPixelSize(raw.unitsPerEm());
  return raw;
}

// Reads from OpenType tables, in ems: from OS/2 the average width (offset 2), strikeout (28),
// usWinAscent (74) and usWinDescent (76), which needs at least 78 bytes; from hhea the ascender,
// descender and line gap (4, 6, 8). Without a long enough OS/2 table, Qt's ascent, descent and
// average width are used.
TFaceMetrics ReadMetrics(const QRawFont& raw) {
  TFaceMetrics m;
  const double upem = raw.unitsPerEm() > 0 ? raw.unitsPerEm() : 1000.0;
  QByteArray os2 = raw.fontTable("OS/2");
  QByteArray hhea = raw.fontTable("hhea");
  auto s16 = [](const QByteArray& t, int off) {
    return int(qFromBigEndian<qint16>(reinterpret_cast<const uchar*>(t.constData()) + off));
  };
  auto u16 = [](const QByteArray& t, int off) {
    return int(qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(t.constData()) + off));
  };
  if (os2.size() >= 78) {
    m.AveCharWidth = s16(os2, 2) / upem;
    m.StrikeoutPosition = s16(os2, 28) / upem;
    int winAscent = u16(os2, 74), winDescent = u16(os2, 76);
    m.Ascent = winAscent / upem;
    m.Descent = winDescent / upem;
    if (hhea.size() >= 10) {
      int asc = s16(hhea, 4), desc = s16(hhea, 6), gap = s16(hhea, 8);
      // Leading is the part of the hhea line (ascender - descender + gap) that the Windows ascent
      // and descent do not already cover. With win 900 + 300, hhea 800 and -200, and gap 300, it
      // is 300 - (1200 - 1000) = 100 units, or 0.1 em in a 1000-unit face; a negative result gives
      // 0.
      int ext = gap - ((winAscent + winDescent) - (asc - desc));
      m.ExternalLeading = ext > 0 ? ext / upem : 0.0;
    }
  } else {
    m.Ascent = raw.ascent() / upem;
    m.Descent = raw.descent() / upem;
    m.AveCharWidth = raw.averageCharWidth() / upem;
  }
  if (m.AveCharWidth <= 0) m.AveCharWidth = raw.averageCharWidth() / upem;
  m.MaxCharWidth = raw.maxCharWidth() / upem;
  m.UnderlinePosition = raw.underlinePosition() / upem;
  m.UnderlineThickness = raw.lineThickness() / upem;
  // Defaults for faces that give no value: a stroke of 0.05 em, and a strikeout at 0.3 of the
  // ascent (0.264 em for an ascent of 0.88).
  if (m.UnderlineThickness <= 0) m.UnderlineThickness = 0.05;
  if (m.StrikeoutPosition <= 0) m.StrikeoutPosition = m.Ascent * 0.3;
  return m;
}

// HarfBuzz table callback: the tag's four bytes are turned back into a table name for QRawFont,
// and a table the face lacks becomes HarfBuzz's empty blob.
hb_blob_t* ReferenceTable(hb_face_t*, hb_tag_t tag, void* user) {
  auto* raw = static_cast<QRawFont*>(user);
  char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
  QByteArray data = raw->fontTable(name);
  if (data.isEmpty()) return hb_blob_get_empty();
  // Duplicate mode makes HarfBuzz copy the bytes, since data is freed when this function returns.
  return hb_blob_create(data.constData(), unsigned(data.size()), HB_MEMORY_MODE_DUPLICATE,
                        nullptr, nullptr);
}

// One loaded face with everything learnt about it; lookups fill the caches as characters come up,
// and nothing is evicted.
struct Face {
  // Where a character's glyph comes from: this face, a fallback face, or none (owner nil).
  struct TGlyphRef {
    // Points to this Face or to a fallback Face in the engine's map, which stays valid because
    // faces are never removed.
    Face* owner = nullptr;
    quint32 index = 0;
  };
  // What is known of a character of the Basic Multilingual Plane, kept in pages of 256
  // characters: the lookups of every text go through here, and an index is cheaper than a
  // hash. Characters beyond that plane are rare and kept in the maps below.
  struct TKnown {
    TGlyphRef glyph;
    double advance = 0;  // ems
    bool glyphKnown = false;
    bool advanceKnown = false;
  };
  using TKnownPage = std::array<TKnown, 256>;
  // Only for c up to 0xFFFF: the high byte picks one of 256 pages, allocated on first use, and the
  // low byte picks the slot (U+3042 is page 0x30, slot 0x42).
  TKnown& Known(char32_t c) {
    std::unique_ptr<TKnownPage>& page = known[c >> 8];
    if (!page) page = std::make_unique<TKnownPage>();
    return (*page)[c & 0xFF];
  }
  TGlyphMapping::Face face;
  TFaceMetrics metrics;
  std::array<std::unique_ptr<TKnownPage>, 256> known;  // BMP characters, resolved once
  std::unordered_map<char32_t, TGlyphRef> glyphs;    // others, resolved once per character
  std::unordered_map<char32_t, double> advances;     // ems
  std::unordered_map<char32_t, quint32> vertical;   // vertical-form glyphs
  // The copy of the raw font that the HarfBuzz table callback reads. It must outlive hb, which the
  // destructor body frees before the members are destroyed.
  std::unique_ptr<QRawFont> hbSource;
  hb_font_t* hb = nullptr;
  ~Face() {
    if (hb) hb_font_destroy(hb);
  }
};

// Fallback family for a character the face lacks, by fontconfig coverage (Japanese first).
QString FallbackFamily(char32_t c) {
  QString family;
  // Asks fontconfig for a face covering c, with Japanese as the language, after the configured and
  // default substitutions.
  FcPattern* pat = FcPatternCreate();
  FcCharSet* cs = FcCharSetCreate();
  FcCharSetAddChar(cs, c);
  FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
    FcCharSet* have = nullptr;
    FcChar8* name = nullptr;
    // The best match may still lack c, so its own character set is checked; without a covering
    // match the empty family is returned.
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &have) == FcResultMatch &&
        FcCharSetHasChar(have, c) &&
        FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch)
      family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    FcPatternDestroy(match);
  }
  FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return family;
}

// The engine that FontEngine() returns unless another is set. Faces load lazily into faces_ and
// answers come from their caches, with mu_ held for each whole call.
class TSystemFontEngine : public TFontEngine {
 public:
  TFaceMetrics Metrics(const TFontKey& key) override {
    std::lock_guard lock(mu_);
    return FaceFor(key).metrics;
  }

  // One advance per UTF-16 unit: a surrogate pair's advance goes in its first unit, and the second
  // unit stays 0, as do control characters. "a" followed by U+1F600 gives [a, emoji, 0].
  void Advances(const TFontKey& key, StringView text, std::vector<double>& out) override {
    std::lock_guard lock(mu_);
    Face& face = FaceFor(key);
    out.assign(text.size(), 0.0);
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = CodePointAt(text, i);
      if (c == 0 || c < 0x20) continue;
      out[i] = Advance(face, key, c);
      if (c > 0xFFFF) ++i;
    }
  }

  // Shapes each of the 94 × 94 printable ASCII pairs with and without kerning. The change in the
  // first glyph's advance is the kern, divided by the pixel size (units per em since LoadFace) to
  // give ems.
  std::vector<std::pair<std::pair<char16_t, char16_t>, double>> KerningPairs(
      const TFontKey& key) override {
    std::lock_guard lock(mu_);
    Face& face = FaceFor(key);
    std::vector<std::pair<std::pair<char16_t, char16_t>, double>> pairs;
    // Pairs among printable ASCII, which is all the line layout consults.
    const QRawFont& raw = face.face.raw;
    const double upem = raw.pixelSize();
    for (char16_t a = 33; a < 127; ++a) {
      for (char16_t b = 33; b < 127; ++b) {
        QString s;
        s += QChar(a);
        s += QChar(b);
        QList<quint32> g = raw.glyphIndexesForString(s);
        if (g.size() != 2) continue;
        QList<QPointF> plain = raw.advancesForGlyphIndexes(g, QRawFont::UseDesignMetrics);
        QList<QPointF> kerned = raw.advancesForGlyphIndexes(
            g, QRawFont::LayoutFlags(QRawFont::UseDesignMetrics | QRawFont::KernedAdvances));
        double d = kerned[0].x() - plain[0].x();
        if (d != 0) pairs.push_back({{a, b}, d / upem});
      }
    }
    return pairs;
  }

  // faces[0] is always the requested face. Each fallback family gets one further entry when one of
  // its glyphs is first used, and glyphs refer to faces by that index. Entries go by UTF-16 unit
  // as in Advances; control characters and characters no face has keep a default entry.
  void MapGlyphs(const TFontKey& key, StringView text, bool vertical,
                 TGlyphMapping& out) override {
    std::lock_guard lock(mu_);
    Face& face = FaceFor(key);
    out.faces.clear();
    out.glyphs.assign(text.size(), {});
    out.faces.push_back(face.face);
    std::map<QString, int> fallbackIndex;
    for (size_t i = 0; i < text.size(); ++i) {
      char32_t c = CodePointAt(text, i);
      size_t unit = i;
      if (c > 0xFFFF) ++i;
      if (c < 0x20) continue;
      TGlyphMapping::Glyph& g = out.glyphs[unit];
      g.upright = vertical && IsUprightInVertical(c);
      const Face::TGlyphRef ref = GlyphFor(face, key, c);
      if (!ref.owner) continue;
      if (ref.owner == &face) {
        g.face = 0;
      } else {
        QString fam = ref.owner->face.raw.familyName();
        auto it = fallbackIndex.find(fam);
        if (it == fallbackIndex.end()) {
          it = fallbackIndex.emplace(fam, int(out.faces.size())).first;
          out.faces.push_back(ref.owner->face);
        }
        g.face = it->second;
      }
      // Upright characters in vertical text take the 'vert' form from the face that owns the
      // glyph, so a fallback glyph is substituted within its own face.
      g.index = g.upright ? VerticalForm(*ref.owner, c, ref.index) : ref.index;
    }
  }

  TGlyphMapping::Face DefaultFace(const TFontKey& key) {
    std::lock_guard lock(mu_);
    return FaceFor(key).face;
  }

 private:
  // Joins a high surrogate with the low one after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = U+1F600. A lone surrogate comes back as itself.
  static char32_t CodePointAt(StringView s, size_t i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    return c;
  }

  // Gives 0 when Qt finds no glyph, which is the index OpenType fonts reserve for the missing
  // glyph.
  static quint32 GlyphOf(const QRawFont& raw, char32_t c) {
    QString s = QString::fromUcs4(&c, 1);
    QList<quint32> g = raw.glyphIndexesForString(s);
    return g.isEmpty() ? 0 : g[0];
  }

  // The character's glyph in the face or its fallback, looked up once and then kept.
  Face::TGlyphRef GlyphFor(Face& face, const TFontKey& key, char32_t c) {
    Face::TKnown* known = nullptr;
    if (c <= 0xFFFF) {
      known = &face.Known(c);
      if (known->glyphKnown) return known->glyph;
    } else {
      auto it = face.glyphs.find(c);
      if (it != face.glyphs.end()) return it->second;
    }
    Face::TGlyphRef ref;
    // The face's own glyph wins, and fallback is asked only when the face lacks c. The outcome is
    // cached even when no face has c.
    if (face.face.raw.supportsCharacter(c)) ref.owner = &face;
    else ref.owner = Fallback(key, c);
    if (ref.owner) ref.index = GlyphOf(ref.owner->face.raw, c);
    if (known) {
      known->glyph = ref;
      known->glyphKnown = true;
    } else {
      face.glyphs.emplace(c, ref);
    }
    return ref;
  }

  // Advances in ems, cached per face and character; a fallback character is measured in its
  // fallback face.
  double Advance(Face& face, const TFontKey& key, char32_t c) {
    if (c <= 0xFFFF) {
      Face::TKnown& known = face.Known(c);
      if (!known.advanceKnown) {
        known.advance = MeasureAdvance(face, key, c);
        known.advanceKnown = true;
      }
      return known.advance;
    }
    auto it = face.advances.find(c);
    if (it != face.advances.end()) return it->second;
    const double adv = MeasureAdvance(face, key, c);
    face.advances.emplace(c, adv);
    return adv;
  }

  double MeasureAdvance(Face& face, const TFontKey& key, char32_t c) {
    double adv = 0;
    const Face::TGlyphRef ref = GlyphFor(face, key, c);
    // A character no face has: measured as the face's own missing glyph, as before.
    const QRawFont* raw = ref.owner ? &ref.owner->face.raw : &face.face.raw;
    // Without an owner, GlyphOf gives the face's missing-glyph index, so the advance is that
    // glyph's width.
    QList<quint32> g{ref.owner ? ref.index : GlyphOf(*raw, c)};
    QList<QPointF> a = raw->advancesForGlyphIndexes(g, QRawFont::UseDesignMetrics);
    if (!a.isEmpty() && raw->pixelSize() > 0) adv = a[0].x() / raw->pixelSize();
    return adv;
  }

  // Builds the HarfBuzz font on first need, then shapes c alone, top to bottom, as Japanese
  // Katakana with 'vert' on over the whole buffer. A single non-zero glyph replaces the horizontal
  // one; any other result keeps it. The answer is cached per face and character.
  quint32 VerticalForm(Face& face, char32_t c, quint32 horizontal) {
    auto it = face.vertical.find(c);
    if (it != face.vertical.end()) return it->second;
    quint32 glyph = horizontal;
    if (!face.hb) {
      face.hbSource = std::make_unique<QRawFont>(face.face.raw);
      hb_face_t* hbFace = hb_face_create_for_tables(ReferenceTable, face.hbSource.get(), nullptr);
      face.hb = hb_font_create(hbFace);
      hb_face_destroy(hbFace);
    }
    hb_buffer_t* buf = hb_buffer_create();
    uint32_t cp = c;
    hb_buffer_add_utf32(buf, &cp, 1, 0, 1);
    hb_buffer_set_direction(buf, HB_DIRECTION_TTB);
    hb_buffer_set_script(buf, HB_SCRIPT_KATAKANA);
    hb_buffer_set_language(buf, hb_language_from_string("ja", -1));
    hb_feature_t feature{HB_TAG('v', 'e', 'r', 't'), 1, 0, unsigned(-1)};
    hb_shape(face.hb, buf, &feature, 1);
    unsigned n = 0;
    hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    if (n == 1 && info[0].codepoint != 0) glyph = info[0].codepoint;
    hb_buffer_destroy(buf);
    face.vertical.emplace(c, glyph);
    return glyph;
  }

  // The shortcut compares only bold, italic, pitch and the name's code units. lastKey_ points at a
  // key inside faces_, and std::map nodes never move and are never erased here.
  Face& FaceFor(const TFontKey& key) {
    // Texts come in long stretches of one font: the last face found is tried first.
    if (lastKey_ && lastKey_->Bold == key.Bold && lastKey_->Italic == key.Italic &&
        lastKey_->Pitch == key.Pitch && lastKey_->Name.size() == key.Name.size() &&
        std::memcmp(lastKey_->Name.data(), key.Name.data(),
                    key.Name.size() * sizeof(char16_t)) == 0)
      return *lastFace_;
    auto it = faces_.find(key);
    if (it == faces_.end()) it = faces_.emplace(key, LoadFaceFor(key)).first;
    lastKey_ = &it->first;
    lastFace_ = it->second.get();
    return *lastFace_;
  }

  // The family comes from ResolveFontFamily, and one fixed family is tried when that family does
  // not load.
  std::unique_ptr<Face> LoadFaceFor(const TFontKey& key) {
    auto face = std::make_unique<Face>();
    QString family = QString::fromStdU16String(ResolveFontFamily(key.Name, key.Pitch));
    face->face.raw = LoadFace(family, key.Bold, key.Italic, key.Pitch);
    if (!face->face.raw.isValid()) face->face.raw = LoadFace("IPAPGothic", key.Bold, key.Italic, key.Pitch);
    // Bold or italic is faked only when it is asked for and the loaded face lacks it: a weight
    // under DemiBold, or an upright style.
    face->face.fakeBold = key.Bold && face->face.raw.weight() < QFont::DemiBold;
    face->face.fakeItalic = key.Italic && face->face.raw.style() == QFont::StyleNormal;
    face->metrics = ReadMetrics(face->face.raw);
    if (IsDesktopJapaneseFace(key.Name)) {
      // The desktop Japanese faces fill their cell with the em box: 220/256 above the
      // baseline, 36/256 below.
      face->metrics.Ascent = 220.0 / 256.0;
      face->metrics.Descent = 36.0 / 256.0;
      face->metrics.ExternalLeading = 0;
    }
    return face;
  }

  // The family for c is cached across all keys, an empty one included, so fontconfig is asked once
  // per character. The fallback face keeps the key's bold, italic and pitch and changes only the
  // name. The last check rejects a face that still lacks c.
  Face* Fallback(const TFontKey& key, char32_t c) {
    auto it = fallbackFamily_.find(c);
    QString family;
    if (it != fallbackFamily_.end()) {
      family = it->second;
    } else {
      family = FallbackFamily(c);
      fallbackFamily_.emplace(c, family);
    }
    if (family.isEmpty()) return nullptr;
    TFontKey fk = key;
    fk.Name = family.toStdU16String();
    Face& f = FaceFor(fk);
    return f.face.raw.supportsCharacter(c) ? &f : nullptr;
  }

  std::recursive_mutex mu_;
  std::map<TFontKey, std::unique_ptr<Face>> faces_;  // faces are never dropped
  const TFontKey* lastKey_ = nullptr;  // of the face FaceFor found last
  Face* lastFace_ = nullptr;
  std::unordered_map<char32_t, QString> fallbackFamily_;
};

// One engine for the process, built on first use and shared by SystemFace and FontEngine.
std::shared_ptr<TSystemFontEngine> SystemEngine() {
  static std::shared_ptr<TSystemFontEngine> engine = std::make_shared<TSystemFontEngine>();
  return engine;
}

// The engine that SetFontEngine installed. While it is null, FontEngine returns the system engine,
// so setting null restores the default.
std::mutex gEngineMutex;
std::shared_ptr<TFontEngine> gEngine;

}  // namespace

// Always the system engine's face, whatever engine SetFontEngine installed.
TGlyphMapping::Face SystemFace(const TFontKey& key) { return SystemEngine()->DefaultFace(key); }

std::shared_ptr<TFontEngine> FontEngine() {
  std::lock_guard lock(gEngineMutex);
  if (gEngine) return gEngine;
  return SystemEngine();
}

void SetFontEngine(std::shared_ptr<TFontEngine> engine) {
  std::lock_guard lock(gEngineMutex);
  gEngine = std::move(engine);
}

// Keeps up to 64 sized copies, newest at the front. A hit is swapped to the front, so the order is
// only roughly by recency, and a miss drops the last entry when the list is full. Sizes must match
// exactly.
QRawFont RawFontAtSize(const QRawFont& base, double pixelSize) {
  // Few faces and sizes are live at once: a short most-recently-used list, compared by face
  // identity, is cheaper than building a key from the face's names on every text.
  struct Entry {
    QRawFont base;
    double size;
    QRawFont sized;
  };
  static std::mutex mu;
  static std::vector<Entry> recent;
  std::lock_guard lock(mu);
  for (size_t i = 0; i < recent.size(); ++i) {
    if (recent[i].size == pixelSize && recent[i].base == base) {
      if (i > 0) std::swap(recent[i], recent[0]);
      return recent[0].sized;
    }
  }
  QRawFont f = base;
  f.setPixelSize(pixelSize);
  if (recent.size() >= 64) recent.pop_back();
  recent.insert(recent.begin(), Entry{base, pixelSize, f});
  return f;
}

}  // namespace vx
