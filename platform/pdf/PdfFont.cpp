#include "platform/pdf/PdfFont.h"

#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace vx::pdf {

namespace {

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
         (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

constexpr uint32_t kHead = MakeTag('h', 'e', 'a', 'd');
constexpr uint32_t kHhea = MakeTag('h', 'h', 'e', 'a');
constexpr uint32_t kHmtx = MakeTag('h', 'm', 't', 'x');
constexpr uint32_t kMaxp = MakeTag('m', 'a', 'x', 'p');
constexpr uint32_t kOs2 = MakeTag('O', 'S', '/', '2');
constexpr uint32_t kPost = MakeTag('p', 'o', 's', 't');
constexpr uint32_t kName = MakeTag('n', 'a', 'm', 'e');
constexpr uint32_t kGlyf = MakeTag('g', 'l', 'y', 'f');
constexpr uint32_t kCff = MakeTag('C', 'F', 'F', ' ');

// Big-endian reads that give 0 past the end: a short table reads as zeros, not as a crash.
uint32_t U8(std::span<const uint8_t> t, size_t off) { return off < t.size() ? t[off] : 0; }
uint32_t U16(std::span<const uint8_t> t, size_t off) {
  return (U8(t, off) << 8) | U8(t, off + 1);
}
int32_t S16(std::span<const uint8_t> t, size_t off) { return int16_t(uint16_t(U16(t, off))); }
uint32_t U32(std::span<const uint8_t> t, size_t off) {
  return (U16(t, off) << 16) | U16(t, off + 2);
}

std::string Hex4(uint32_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

// Letters, digits and a few marks only: the name goes into BaseFont and FontName, where
// readers expect a PostScript name.
std::string CleanName(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
        c == '-' || c == '_' || c == '.')
      out += char(c);
  }
  return out;
}

// The PostScript name (name id 6) of the face: a Windows (UTF-16BE) record or a Macintosh
// (Roman) one, whichever comes first.
std::string PostScriptName(std::span<const uint8_t> name) {
  const uint32_t count = U16(name, 2);
  const uint32_t strings = U16(name, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t rec = 6 + size_t(i) * 12;
    if (rec + 12 > name.size()) break;
    const uint32_t platform = U16(name, rec), nameId = U16(name, rec + 6);
    const uint32_t length = U16(name, rec + 8), offset = U16(name, rec + 10);
    if (nameId != 6) continue;
    const size_t begin = size_t(strings) + offset;
    if (begin + length > name.size()) continue;
    std::string s;
    if (platform == 3 || platform == 0) {
      for (size_t k = begin; k + 1 < begin + length; k += 2) {
        const uint32_t u = U16(name, k);
        if (u < 0x80) s += char(u);
      }
    } else if (platform == 1) {
      s.assign(name.begin() + long(begin), name.begin() + long(begin + length));
    }
    s = CleanName(s);
    if (!s.empty()) return s;
  }
  return {};
}

// ---- CFF: just enough to read which CID each glyph of a CID-keyed font stands for.

struct TCffIndex {
  uint32_t count = 0;
  std::vector<uint32_t> offsets;  // absolute, count + 1 of them
  size_t end = 0;                 // first byte after the INDEX
};

TCffIndex ReadCffIndex(std::span<const uint8_t> c, size_t pos) {
  TCffIndex idx;
  idx.count = U16(c, pos);
  if (idx.count == 0) {
    idx.end = pos + 2;
    return idx;
  }
  const uint32_t offSize = U8(c, pos + 2);
  if (offSize < 1 || offSize > 4) throw std::runtime_error("bad CFF INDEX");
  const size_t base = pos + 3 + size_t(idx.count + 1) * offSize - 1;
  for (uint32_t i = 0; i <= idx.count; ++i) {
    uint32_t v = 0;
    for (uint32_t k = 0; k < offSize; ++k) v = (v << 8) | U8(c, pos + 3 + size_t(i) * offSize + k);
    if (v == 0 || base + v > c.size() || (!idx.offsets.empty() && base + v < idx.offsets.back()))
      throw std::runtime_error("bad CFF INDEX");
    idx.offsets.push_back(uint32_t(base + v));
  }
  idx.end = idx.offsets.back();
  if (idx.end > c.size()) throw std::runtime_error("bad CFF INDEX");
  return idx;
}

// The operators of a Top DICT with their integer operands (reals read as 0: none of the
// entries used here is real).
std::map<uint32_t, std::vector<int32_t>> ReadCffDict(std::span<const uint8_t> c, size_t begin,
                                                     size_t end) {
  std::map<uint32_t, std::vector<int32_t>> dict;
  std::vector<int32_t> operands;
  size_t p = begin;
  while (p < end) {
    const uint32_t b0 = c[p];
    if (b0 <= 21) {
      uint32_t op = b0;
      ++p;
      if (b0 == 12) op = 1200 + U8(c, p++);
      dict[op] = operands;
      operands.clear();
    } else if (b0 == 28) {
      operands.push_back(S16(c, p + 1));
      p += 3;
    } else if (b0 == 29) {
      operands.push_back(int32_t(U32(c, p + 1)));
      p += 5;
    } else if (b0 == 30) {
      ++p;
      while (p < end) {
        const uint32_t b = c[p++];
        if ((b & 0x0F) == 0x0F || (b >> 4) == 0x0F) break;
      }
      operands.push_back(0);
    } else if (b0 >= 32 && b0 <= 246) {
      operands.push_back(int32_t(b0) - 139);
      ++p;
    } else if (b0 >= 247 && b0 <= 250) {
      operands.push_back((int32_t(b0) - 247) * 256 + int32_t(U8(c, p + 1)) + 108);
      p += 2;
    } else if (b0 >= 251 && b0 <= 254) {
      operands.push_back(-(int32_t(b0) - 251) * 256 - int32_t(U8(c, p + 1)) - 108);
      p += 2;
    } else {
      throw std::runtime_error("bad CFF DICT");
    }
  }
  return dict;
}

// CID of each glyph of a CFF font, from its charset; a font that is not CID-keyed has none
// and its glyphs are shown by glyph index, so the CID is the glyph index.
std::vector<uint32_t> CffGlyphCids(std::span<const uint8_t> c) {
  const size_t hdrSize = U8(c, 2);
  const TCffIndex names = ReadCffIndex(c, hdrSize);
  const TCffIndex top = ReadCffIndex(c, names.end);
  if (top.count < 1) throw std::runtime_error("CFF without Top DICT");
  const auto dict = ReadCffDict(c, top.offsets[0], top.offsets[1]);
  const auto charStrings = dict.find(17);
  if (charStrings == dict.end() || charStrings->second.empty())
    throw std::runtime_error("CFF without CharStrings");
  const uint32_t glyphs = ReadCffIndex(c, size_t(charStrings->second.back())).count;
  std::vector<uint32_t> cids(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) cids[g] = g;
  const auto ros = dict.find(1230);
  const auto charset = dict.find(15);
  if (ros == dict.end() || charset == dict.end() || charset->second.empty()) return cids;
  size_t p = size_t(charset->second.back());
  const uint32_t format = U8(c, p++);
  uint32_t g = 1;
  if (format == 0) {
    for (; g < glyphs; ++g, p += 2) cids[g] = U16(c, p);
  } else if (format == 1 || format == 2) {
    while (g < glyphs) {
      if (p >= c.size()) throw std::runtime_error("bad CFF charset");
      const uint32_t first = U16(c, p);
      const uint32_t left = format == 1 ? U8(c, p + 2) : U16(c, p + 2);
      p += format == 1 ? 3 : 4;
      for (uint32_t k = 0; k <= left && g < glyphs; ++k) cids[g++] = first + k;
    }
  } else {
    throw std::runtime_error("bad CFF charset");
  }
  return cids;
}

// ---- PDF text pieces

std::string Ref(uint32_t num) { return std::to_string(num) + " 0 R"; }

// "/W" entries over (cid, width) sorted by cid, widths equal to dw left out: runs of one
// width as "first last w", other consecutive cids as "first [w1 w2 ...]".
std::string WidthsArray(const std::vector<std::pair<uint32_t, double>>& widths, double dw) {
  std::string out = "[";
  size_t i = 0;
  while (i < widths.size()) {
    if (widths[i].second == dw) {
      ++i;
      continue;
    }
    size_t same = i + 1;
    while (same < widths.size() && widths[same].first == widths[same - 1].first + 1 &&
           widths[same].second == widths[i].second)
      ++same;
    if (same - i >= 3) {
      out += std::to_string(widths[i].first) + ' ' + std::to_string(widths[same - 1].first) +
             ' ' + Number(widths[i].second) + ' ';
      i = same;
      continue;
    }
    // A list up to where a run of three equal widths (or a gap, or dw) begins.
    size_t j = i + 1;
    while (j < widths.size() && widths[j].first == widths[j - 1].first + 1 &&
           widths[j].second != dw) {
      if (j + 2 < widths.size() && widths[j + 1].second == widths[j].second &&
          widths[j + 2].second == widths[j].second && widths[j + 1].first == widths[j].first + 1 &&
          widths[j + 2].first == widths[j].first + 2)
        break;
      ++j;
    }
    out += std::to_string(widths[i].first) + " [";
    for (size_t k = i; k < j; ++k) {
      if (k > i) out += ' ';
      out += Number(widths[k].second);
    }
    out += "] ";
    i = j;
  }
  if (out.back() == ' ') out.pop_back();
  out += ']';
  return out;
}

std::string HexText(const std::u16string& text) {
  std::string out = "<";
  for (char16_t u : text) out += Hex4(u);
  out += '>';
  return out;
}

// Writes "n begin<what> ... end<what>" blocks of at most 100 lines each.
void Blocks(std::string& out, const std::vector<std::string>& lines, const char* what) {
  for (size_t i = 0; i < lines.size(); i += 100) {
    const size_t n = std::min<size_t>(100, lines.size() - i);
    out += std::to_string(n) + " begin" + what + "\n";
    for (size_t k = i; k < i + n; ++k) out += lines[k];
    out += std::string("end") + what + "\n";
  }
}

const char* const kCmapHead =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n";
const char* const kCmapTail =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";
const char* const kSystemInfo = "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>";

}  // namespace

struct TPdfFont::TImpl {
  TFontTables tables;
  std::string name;  // PostScript name, or the cleaned fallback
  bool cff = false;
  uint32_t upem = 1000;
  uint32_t numGlyphs = 0;
  uint32_t fsType = 0;
  std::vector<uint16_t> advances;  // font units, one per glyph
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  int32_t ascent = 0, descent = 0, capHeight = 0;
  uint32_t weight = 400;
  double italicAngle = 0;
  bool fixedPitch = false, serif = false, italic = false;

  // Tables as read, kept for the subsetter (which asks for some of them several times).
  std::map<uint32_t, TFontTable> cache;

  // Codes: uses[code] is the glyph and text the code stands for; code 0 is the empty glyph.
  struct TUse {
    uint32_t glyph;
    std::u16string text;
  };
  std::vector<TUse> uses;
  // The first one-unit text each glyph was drawn with, by glyph: the common case (a glyph
  // for the character that the face's cmap gives it) looked up without hashing, in a table
  // small enough to stay in the cache.
  struct TSlot {
    uint16_t code = 0;
    char16_t unit = 0;
  };
  std::vector<TSlot> slots;
  // Every other pair: glyph (two units) followed by the text.
  std::unordered_map<std::u16string, uint16_t> others;

  uint32_t objectNumber = 0;

  std::span<const uint8_t> Table(uint32_t tag) {
    auto it = cache.find(tag);
    if (it == cache.end()) it = cache.emplace(tag, tables ? tables(tag) : TFontTable{}).first;
    return it->second.Bytes;
  }

  uint16_t NewCode(uint32_t glyph, std::u16string_view text) {
    if (uses.size() > 0xFFFF)
      throw std::runtime_error("font " + name + ": more than 65535 glyph codes in one document");
    uses.push_back({glyph, std::u16string(text)});
    return uint16_t(uses.size() - 1);
  }

  [[gnu::noinline]] uint16_t SlowCode(uint32_t glyph, std::u16string_view text) {
    if (slots.empty()) {
      slots.resize(numGlyphs);
      uses.push_back({0, {}});  // code 0: the empty glyph, never handed out
    }
    TSlot& slot = slots[glyph];
    if (slot.code == 0 && text.size() == 1) {
      slot.code = NewCode(glyph, text);
      slot.unit = text[0];
      return slot.code;
    }
    std::u16string key;
    key.reserve(text.size() + 2);
    key += char16_t(glyph >> 16);
    key += char16_t(glyph & 0xFFFF);
    key += text;
    auto it = others.find(key);
    if (it != others.end()) return it->second;
    const uint16_t code = NewCode(glyph, text);
    others.emplace(std::move(key), code);
    return code;
  }
};

TPdfFont::TPdfFont(TFontTables tables, std::string fallbackName) : impl_(std::make_unique<TImpl>()) {
  TImpl& d = *impl_;
  d.tables = std::move(tables);
  const std::string fallback = CleanName(fallbackName).empty() ? "Font" : CleanName(fallbackName);
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("font " + fallbackName + ": " + why);
  };
  const auto head = d.Table(kHead);
  const auto hhea = d.Table(kHhea);
  const auto hmtx = d.Table(kHmtx);
  const auto maxp = d.Table(kMaxp);
  if (head.size() < 54 || U32(head, 12) != 0x5F0F3CF5) fail("no valid head table");
  if (hhea.size() < 36) fail("no valid hhea table");
  if (maxp.size() < 6) fail("no valid maxp table");
  // maxp 0.5 goes with CFF outlines, 1.0 with TrueType ones; the outline table itself is
  // large and is read only when the subset is made.
  d.cff = U32(maxp, 0) == 0x00005000;
  d.numGlyphs = U16(maxp, 4);
  if (d.numGlyphs == 0) fail("no glyphs");
  d.upem = U16(head, 18);
  if (d.upem < 16 || d.upem > 16384) fail("bad units per em");
  d.xMin = S16(head, 36);
  d.yMin = S16(head, 38);
  d.xMax = S16(head, 40);
  d.yMax = S16(head, 42);
  const uint32_t macStyle = U16(head, 44);

  const uint32_t metrics = std::min<uint32_t>(U16(hhea, 34), d.numGlyphs);
  if (metrics == 0 || hmtx.size() < size_t(metrics) * 4) fail("no valid hmtx table");
  d.advances.resize(d.numGlyphs);
  for (uint32_t g = 0; g < d.numGlyphs; ++g)
    d.advances[g] = uint16_t(U16(hmtx, size_t(std::min(g, metrics - 1)) * 4));

  d.ascent = S16(hhea, 4);
  d.descent = S16(hhea, 6);
  d.capHeight = d.ascent;
  const auto os2 = d.Table(kOs2);
  if (os2.size() >= 78) {
    d.weight = U16(os2, 4);
    d.fsType = U16(os2, 8);
    const uint32_t familyClass = U16(os2, 30) >> 8;
    const uint32_t panoseFamily = U8(os2, 32), panoseSerif = U8(os2, 33);
    d.serif = (familyClass >= 1 && familyClass <= 7) ||
              (panoseFamily == 2 && panoseSerif >= 2 && panoseSerif <= 10);
    d.ascent = S16(os2, 68);
    d.descent = S16(os2, 70);
    d.capHeight = d.ascent;
    if (U16(os2, 0) >= 2 && os2.size() >= 90 && S16(os2, 88) > 0) d.capHeight = S16(os2, 88);
    if (U16(os2, 62) & 1) d.italic = true;
  }
  if (macStyle & 2) d.italic = true;
  const auto post = d.Table(kPost);
  if (post.size() >= 16) {
    d.italicAngle = int32_t(U32(post, 4)) / 65536.0;
    d.fixedPitch = U32(post, 12) != 0;
  }
  d.name = PostScriptName(d.Table(kName));
  if (d.name.empty()) d.name = fallback;
}

TPdfFont::~TPdfFont() = default;

bool TPdfFont::Embeddable() const {
  const uint32_t fs = impl_->fsType;
  // Bit 1 alone is the restricted licence; bits 2 (preview and print) or 3 (editable) lift
  // it. Bit 8 forbids subsetting and bit 9 allows bitmaps only: no outlines to embed.
  const bool restricted = (fs & 0x000E) == 0x0002;
  return !restricted && !(fs & 0x0100) && !(fs & 0x0200);
}

uint16_t TPdfFont::Code(uint32_t glyph, std::u16string_view text) {
  TImpl& d = *impl_;
  if (glyph < d.slots.size() && text.size() == 1) {
    const TImpl::TSlot slot = d.slots[glyph];
    if (slot.code != 0 && slot.unit == text[0]) return slot.code;
  }
  return d.SlowCode(glyph >= d.numGlyphs ? 0 : glyph, text);
}

double TPdfFont::Width(uint32_t glyph) const {
  const TImpl& d = *impl_;
  if (glyph >= d.numGlyphs) glyph = 0;
  return d.advances[glyph] * 1000.0 / d.upem;
}

uint32_t TPdfFont::ObjectNumber(TObjectWriter& out) {
  if (impl_->objectNumber == 0) impl_->objectNumber = out.Reserve();
  return impl_->objectNumber;
}

namespace {

struct THbDeleter {
  void operator()(hb_face_t* f) const { hb_face_destroy(f); }
  void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
  void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); }
  void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
template <class T> using THb = std::unique_ptr<T, THbDeleter>;

std::vector<uint8_t> BlobBytes(hb_blob_t* blob) {
  unsigned size = 0;
  const char* data = hb_blob_get_data(blob, &size);
  return std::vector<uint8_t>(data, data + size);
}

// Tables a PDF reader does not use: layout, vertical metrics (positions come from the page),
// names, colour and bitmap glyphs, variations. Dropping them keeps the file small.
constexpr uint32_t kDropped[] = {
    MakeTag('G', 'S', 'U', 'B'), MakeTag('G', 'P', 'O', 'S'), MakeTag('G', 'D', 'E', 'F'),
    MakeTag('B', 'A', 'S', 'E'), MakeTag('J', 'S', 'T', 'F'), MakeTag('M', 'A', 'T', 'H'),
    MakeTag('v', 'h', 'e', 'a'), MakeTag('v', 'm', 't', 'x'), MakeTag('V', 'O', 'R', 'G'),
    MakeTag('k', 'e', 'r', 'n'), MakeTag('D', 'S', 'I', 'G'), MakeTag('n', 'a', 'm', 'e'),
    MakeTag('p', 'o', 's', 't'), MakeTag('c', 'm', 'a', 'p'), MakeTag('O', 'S', '/', '2'),
    MakeTag('g', 'a', 's', 'p'), MakeTag('h', 'd', 'm', 'x'), MakeTag('L', 'T', 'S', 'H'),
    MakeTag('V', 'D', 'M', 'X'), MakeTag('P', 'C', 'L', 'T'), MakeTag('m', 'e', 't', 'a'),
    MakeTag('C', 'O', 'L', 'R'), MakeTag('C', 'P', 'A', 'L'), MakeTag('S', 'V', 'G', ' '),
    MakeTag('s', 'b', 'i', 'x'), MakeTag('C', 'B', 'D', 'T'), MakeTag('C', 'B', 'L', 'C'),
    MakeTag('E', 'B', 'D', 'T'), MakeTag('E', 'B', 'L', 'C'), MakeTag('E', 'B', 'S', 'C'),
    MakeTag('f', 'v', 'a', 'r'), MakeTag('g', 'v', 'a', 'r'), MakeTag('a', 'v', 'a', 'r'),
    MakeTag('H', 'V', 'A', 'R'), MakeTag('V', 'V', 'A', 'R'), MakeTag('M', 'V', 'A', 'R'),
    MakeTag('S', 'T', 'A', 'T'), MakeTag('c', 'v', 'a', 'r'),
};

}  // namespace

void TPdfFont::Write(TObjectWriter& out) {
  TImpl& d = *impl_;
  if (!Embeddable())
    throw std::runtime_error("font " + d.name + ": the face's licence forbids embedding");
  if (d.uses.empty()) d.uses.push_back({0, {}});
  const uint32_t codes = uint32_t(d.uses.size());

  // The subset: only the glyphs drawn (and what composite glyphs are built from), no hinting
  // for TrueType outlines (readers render them well without, and it is a good part of the
  // file); CFF hints are kept, they are small.
  // The tables stay in d.cache while the face lives, so the blobs can point into them.
  auto referenceTable = [](hb_face_t*, hb_tag_t tag, void* user) -> hb_blob_t* {
    if (tag == HB_TAG_NONE) return hb_blob_get_empty();
    const auto t = static_cast<TImpl*>(user)->Table(tag);
    if (t.empty()) return hb_blob_get_empty();
    return hb_blob_create(reinterpret_cast<const char*>(t.data()), unsigned(t.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  };
  THb<hb_face_t> face(hb_face_create_for_tables(referenceTable, &d, nullptr));
  hb_face_set_upem(face.get(), d.upem);
  hb_face_set_glyph_count(face.get(), d.numGlyphs);
  THb<hb_subset_input_t> input(hb_subset_input_create_or_fail());
  if (!input) throw std::runtime_error("font " + d.name + ": out of memory");
  hb_set_t* glyphs = hb_subset_input_glyph_set(input.get());
  hb_set_add(glyphs, 0);
  for (const auto& use : d.uses) hb_set_add(glyphs, use.glyph);
  hb_set_t* dropped = hb_subset_input_set(input.get(), HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (uint32_t tag : kDropped) hb_set_add(dropped, tag);
  if (d.cff) {
    hb_set_add(dropped, kGlyf);
  } else {
    hb_set_add(dropped, kCff);
  }
  hb_subset_input_set_flags(input.get(), d.cff ? HB_SUBSET_FLAGS_DEFAULT : HB_SUBSET_FLAGS_NO_HINTING);
  THb<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
  if (!plan) throw std::runtime_error("font " + d.name + ": the subset cannot be planned");
  THb<hb_face_t> subset(hb_subset_plan_execute_or_fail(plan.get()));
  if (!subset) throw std::runtime_error("font " + d.name + ": subsetting failed");
  const hb_map_t* oldToNew = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
  auto newGlyph = [&](uint32_t old) -> uint32_t {
    const hb_codepoint_t g = hb_map_get(oldToNew, old);
    return g == HB_MAP_VALUE_INVALID ? 0 : g;
  };

  std::vector<uint8_t> program;
  std::vector<uint32_t> cidOfCode(codes);  // what the descendant font is indexed by
  if (d.cff) {
    THb<hb_blob_t> cffBlob(hb_face_reference_table(subset.get(), kCff));
    program = BlobBytes(cffBlob.get());
    if (program.empty()) throw std::runtime_error("font " + d.name + ": subset has no CFF table");
    std::vector<uint32_t> cids;
    try {
      cids = CffGlyphCids(program);
    } catch (const std::exception& e) {
      throw std::runtime_error("font " + d.name + ": subset CFF unreadable: " + e.what());
    }
    for (uint32_t c = 0; c < codes; ++c) {
      const uint32_t g = newGlyph(d.uses[c].glyph);
      cidOfCode[c] = g < cids.size() ? cids[g] : 0;
    }
  } else {
    THb<hb_blob_t> whole(hb_face_reference_blob(subset.get()));
    program = BlobBytes(whole.get());
    if (program.empty()) throw std::runtime_error("font " + d.name + ": subset is empty");
    for (uint32_t c = 0; c < codes; ++c) cidOfCode[c] = c;
  }

  // Subset tag: six capitals from the face and the glyphs drawn, so that two different
  // subsets of one face in one file get different names.
  uint64_t hash = 1469598103934665603ULL;
  auto mix = [&](uint64_t v) {
    hash ^= v;
    hash *= 1099511628211ULL;
  };
  for (char ch : d.name) mix(uint8_t(ch));
  for (const auto& use : d.uses) mix(use.glyph);
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    tag += char('A' + hash % 26);
    hash /= 26;
  }
  const std::string baseFont = tag + "+" + d.name;

  const uint32_t cidFontNum = out.Reserve();
  const uint32_t descriptorNum = out.Reserve();
  const uint32_t fileNum = out.Reserve();
  const uint32_t toUnicodeNum = out.Reserve();
  const uint32_t mapNum = out.Reserve();  // CIDToGIDMap for TrueType, the code CMap for CFF

  const double scale = 1000.0 / d.upem;
  auto scaled = [&](int32_t v) { return Number(std::round(v * scale)); };

  // Widths by CID, with the most common one as the default.
  std::vector<std::pair<uint32_t, double>> widths;
  std::map<double, uint32_t> widthCount;
  for (uint32_t c = 0; c < codes; ++c) {
    const double w = std::round(Width(d.uses[c].glyph) * 1000.0) / 1000.0;
    widths.emplace_back(cidOfCode[c], w);
  }
  std::sort(widths.begin(), widths.end());
  widths.erase(std::unique(widths.begin(), widths.end(),
                           [](const auto& a, const auto& b) { return a.first == b.first; }),
               widths.end());
  for (const auto& [cid, w] : widths) ++widthCount[w];
  double dw = 1000;
  uint32_t best = 0;
  for (const auto& [w, n] : widthCount)
    if (n > best) best = n, dw = w;
  // Poppler takes /DW only as an integer (a real one counts as 1000): the default is the
  // rounded width, and widths that differ from it are listed.
  dw = std::round(dw);

  // Descriptor flags: fixed pitch 1, serif 2, symbolic 4 (a CID font's glyphs are outside
  // the standard Latin set), italic 64.
  uint32_t flags = 4;
  if (d.fixedPitch) flags |= 1;
  if (d.serif) flags |= 2;
  if (d.italic) flags |= 64;
  const int stemV = int(std::lround(50 + std::pow(d.weight / 65.0, 2)));

  std::string descriptor = "<< /Type /FontDescriptor /FontName " + Name(baseFont) +
                           " /Flags " + std::to_string(flags) + " /FontBBox [" + scaled(d.xMin) +
                           ' ' + scaled(d.yMin) + ' ' + scaled(d.xMax) + ' ' + scaled(d.yMax) +
                           "] /ItalicAngle " + Number(d.italicAngle) + " /Ascent " +
                           scaled(d.ascent) + " /Descent " + scaled(d.descent) + " /CapHeight " +
                           scaled(d.capHeight) + " /StemV " + std::to_string(stemV) +
                           (d.cff ? " /FontFile3 " : " /FontFile2 ") + Ref(fileNum) + " >>";
  out.WriteObject(descriptorNum, descriptor);

  if (d.cff) {
    out.WriteStream(fileNum, "/Subtype /CIDFontType0C", std::move(program), true);
  } else {
    const std::string length1 = "/Length1 " + std::to_string(program.size());
    out.WriteStream(fileNum, length1, std::move(program), true);
  }

  std::string cidFont = std::string("<< /Type /Font /Subtype ") +
                        (d.cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont " +
                        Name(baseFont) + " /CIDSystemInfo " + kSystemInfo + " /FontDescriptor " +
                        Ref(descriptorNum) + " /DW " + Number(dw);
  const std::string w = WidthsArray(widths, dw);
  if (w != "[]") cidFont += " /W " + w;
  std::string encoding;
  std::string type0Name = baseFont;
  if (d.cff) {
    // Codes are handed out before the subset exists, and one glyph may have two codes, so
    // the codes cannot be the subset's CIDs: a CMap of our own maps each code to its CID.
    const std::string cmapName = "VX-" + tag + "-H";
    std::vector<std::string> lines;
    for (uint32_t c = 0; c < codes;) {
      uint32_t e = c + 1;
      while (e < codes && cidOfCode[e] == cidOfCode[e - 1] + 1 && (e & 0xFF) != 0) ++e;
      lines.push_back('<' + Hex4(c) + "> <" + Hex4(e - 1) + "> " + std::to_string(cidOfCode[c]) +
                      '\n');
      c = e;
    }
    std::string cmap = kCmapHead;
    cmap += "/CMapName /" + cmapName + " def\n/CMapType 1 def\n/WMode 0 def\n";
    cmap += "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    Blocks(cmap, lines, "cidrange");
    cmap += kCmapTail;
    out.WriteStream(mapNum,
                    "/Type /CMap /CMapName /" + cmapName + " /CIDSystemInfo " + kSystemInfo +
                        " /WMode 0",
                    std::vector<uint8_t>(cmap.begin(), cmap.end()), true);
    encoding = Ref(mapNum);
    type0Name += "-" + cmapName;  // a CFF CIDFont's Type0 font is named after font and CMap
  } else {
    std::vector<uint8_t> map(size_t(codes) * 2);
    for (uint32_t c = 0; c < codes; ++c) {
      const uint32_t g = newGlyph(d.uses[c].glyph);
      map[size_t(c) * 2] = uint8_t(g >> 8);
      map[size_t(c) * 2 + 1] = uint8_t(g);
    }
    out.WriteStream(mapNum, "", std::move(map), true);
    cidFont += " /CIDToGIDMap " + Ref(mapNum);
    encoding = "/Identity-H";
  }
  cidFont += " >>";
  out.WriteObject(cidFontNum, cidFont);

  // ToUnicode: runs of codes whose texts are single consecutive units as ranges, the rest
  // one by one (surrogate pairs and several characters as one string).
  std::vector<std::string> ranges, chars;
  for (uint32_t c = 1; c < codes;) {
    const std::u16string& text = d.uses[c].text;
    if (text.empty()) {
      ++c;
      continue;
    }
    uint32_t e = c + 1;
    if (text.size() == 1 && (text[0] < 0xD800 || text[0] > 0xDFFF)) {
      while (e < codes && (e & 0xFF) != 0 && d.uses[e].text.size() == 1 &&
             d.uses[e].text[0] == text[0] + (e - c) && (d.uses[e].text[0] & 0xFF) != 0)
        ++e;
    }
    if (e - c >= 2) {
      ranges.push_back('<' + Hex4(c) + "> <" + Hex4(e - 1) + "> " + HexText(text) + '\n');
    } else {
      chars.push_back('<' + Hex4(c) + "> " + HexText(text) + '\n');
      e = c + 1;
    }
    c = e;
  }
  std::string toUnicode = kCmapHead;
  toUnicode += "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
  toUnicode += "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  Blocks(toUnicode, chars, "bfchar");
  Blocks(toUnicode, ranges, "bfrange");
  toUnicode += kCmapTail;
  out.WriteStream(toUnicodeNum, "", std::vector<uint8_t>(toUnicode.begin(), toUnicode.end()),
                  true);

  out.WriteObject(ObjectNumber(out), "<< /Type /Font /Subtype /Type0 /BaseFont " +
                                         Name(type0Name) + " /Encoding " + encoding +
                                         " /DescendantFonts [" + Ref(cidFontNum) +
                                         "] /ToUnicode " + Ref(toUnicodeNum) + " >>");
  // The large tables are not needed any more.
  d.cache.clear();
}

}  // namespace vx::pdf
