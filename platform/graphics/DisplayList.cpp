// The encoded form of a recorded page (TDisplayList, PaintOp.h).
//
// code_ is a stream of records, each a tag byte (low four bits: the kind, high four bits:
// flags of the kind) and its operands:
//   Transform  varint index into transforms_: the transform of the operations that follow
//   NoClip     the operations that follow are not clipped
//   Clip       the clip of the operations that follow: flags mark which of x, y, width and
//              height differ from the previous Clip record, and only those doubles follow
//   Line       a polyline drawn with a pen only: varint pen, varint point count, then the
//              coordinates; flags mark which of the first four differ from the previous
//              Line's, only those are stored, the others always are
//   Glyphs     a run of glyphs on one baseline: varint face, varint colour, [double bold
//              offset when flag 0x10], x and y of the first glyph (flags 0x20 and 0x40: those
//              that differ from the previous run's), varint glyph count, the glyph indexes
//              as varints, then for every glyph after the first a varint index into
//              advances_: its distance from the glyph before (a page's texts use few
//              distinct advances, so most take one byte); with flag 0x80 there follow the
//              characters the face's character map would not give back for their glyphs
//              (GlyphChars.h): a varint count, then for each a varint distance from the
//              glyph of the one before (from glyph 0 for the first) and its code point as a
//              varint. A run whose characters the map gives back, or that came without
//              characters, stores none and reads back without text.
//   Kept       varint index into kept_: an operation stored as emitted (with its own
//              transform and clip)
// The decoder keeps the same state as the encoder, so a record means the same on both sides.
//
// A spilled list (Spill) has code_ and advances_ in a temporary file, written as one block:
// the advances as raw doubles first (so they stay aligned in the buffer read back), then
// code_. A packed list (Pack) holds that block deflated in memory, and spills it deflated.
// Reading the block back (and inflating it) gives the bytes the list held, so both decoders
// run on it unchanged.
#include <QGlyphRun>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include <libdeflate.h>

#include "platform/core/Exceptions.h"
#include "platform/graphics/GlyphChars.h"
#include "platform/graphics/PageSpill.h"
#include "platform/graphics/PaintOp.h"

namespace {

enum TTag : uint8_t { tTransform = 1, tNoClip, tClip, tLine, tGlyphs, tKept };

// What both sides remember between records.
struct TCodecState {
  int transform = -1;
  bool clipped = false;
  double clip[4] = {};
  double line[4] = {};
  double origin[2] = {};
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void PutVarint(std::vector<uint8_t>& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(uint8_t(v) | 0x80);
    v >>= 7;
  }
  out.push_back(uint8_t(v));
}

// One insert of the value's bytes: resizing first would zero-fill them for nothing.
template <class T> void PutRaw(std::vector<uint8_t>& out, T v) {
  uint8_t bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  out.insert(out.end(), bytes, bytes + sizeof v);
}

// Writes the values that differ from prev (and remembers them); returns the flag bits.
uint8_t PutChanged(std::vector<uint8_t>& out, double* prev, const double* v, int n) {
  uint8_t mask = 0;
  for (int i = 0; i < n; ++i) {
    if (SameBits(prev[i], v[i])) continue;
    mask |= uint8_t(1u << i);
    PutRaw(out, v[i]);
    prev[i] = v[i];
  }
  return mask;
}

struct TReader {
  const uint8_t* p;
  uint64_t Varint() {
    // Most operands (glyphs of a small face, advance indexes, table indexes) take one byte.
    const uint8_t first = *p++;
    if (first < 0x80) return first;
    uint64_t v = first & 0x7F;
    for (int shift = 7;; shift += 7) {
      const uint8_t b = *p++;
      v |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return v;
    }
  }
  template <class T> T Raw() {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
  }
  void Changed(double* prev, uint8_t mask, int n) {
    for (int i = 0; i < n; ++i)
      if (mask & (1u << i)) prev[i] = Raw<double>();
  }
};

// Appends code point c to text as UTF-16.
void AppendCodePoint(std::u16string& text, char32_t c) {
  if (c > 0xFFFF) {
    text += char16_t(0xD800 + ((c - 0x10000) >> 10));
    text += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
  } else {
    text += char16_t(c);
  }
}

// The character maps of a list's faces, by face index, asked for once per face.
struct TFaceCmaps {
  std::vector<const vx::TReverseCmap*> maps;
  const vx::TReverseCmap& Of(size_t face, const QRawFont& raw) {
    if (face >= maps.size()) maps.resize(face + 1, nullptr);
    if (!maps[face]) maps[face] = &vx::CmapOf(raw);
    return *maps[face];
  }
};

// The i-th advance of a list's table, from its bytes (in memory or read back from a file).
double AdvanceAt(const uint8_t* advances, size_t i) {
  double v;
  std::memcpy(&v, advances + i * sizeof v, sizeof v);
  return v;
}

// The operands of a Glyphs record after its tag, read by both decoders: the face and colour
// indexes and the bold offset, with the glyphs, their positions and (where the record keeps
// characters) the run's text written into the caller's buffers (reused run after run).
struct TGlyphRecord {
  size_t face, color;
  double bold;
};
template <class Glyphs, class Positions>
TGlyphRecord ReadGlyphRecord(TReader& in, TCodecState& st, uint8_t flags,
                             const uint8_t* advances,
                             const std::vector<QRawFont>& faces, TFaceCmaps& cmaps,
                             Glyphs& glyphs, Positions& positions, std::u16string& text) {
  TGlyphRecord r;
  r.face = size_t(in.Varint());
  r.color = size_t(in.Varint());
  r.bold = (flags & 0x1) ? in.Raw<double>() : 0.0;
  in.Changed(st.origin, uint8_t(flags >> 1), 2);
  const size_t n = size_t(in.Varint());
  glyphs.resize(n);
  auto* g = glyphs.data();
  for (size_t i = 0; i < n; ++i) g[i] = quint32(in.Varint());
  positions.resize(n);
  QPointF* pos = positions.data();
  double x = st.origin[0];
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) x += AdvanceAt(advances, size_t(in.Varint()));
    pos[i] = QPointF(x, st.origin[1]);
  }
  text.clear();
  if (flags & 0x8) {
    const vx::TReverseCmap& cmap = cmaps.Of(r.face, faces[r.face]);
    size_t left = size_t(in.Varint());
    size_t next = left > 0 ? size_t(in.Varint()) : n;  // glyph of the next kept character
    for (size_t i = 0; i < n; ++i) {
      if (i == next) {
        AppendCodePoint(text, char32_t(in.Varint()));
        next = --left > 0 ? i + size_t(in.Varint()) : n;
      } else {
        AppendCodePoint(text, cmap.CharOf(g[i]));
      }
    }
  }
  return r;
}

// A buffer for decoded records (ReadGlyphRecord, a line's points) that keeps its largest size:
// a record longer than the one before does not make a vector fill its new tail with zeros
// only to be overwritten, record after record.
template <class T> struct TGrowBuffer {
  std::vector<T> items;
  size_t count = 0;
  void resize(size_t n) {
    if (items.size() < n) items.resize(n);
    count = n;
  }
  T* data() { return items.data(); }
  std::span<const T> span() const { return {items.data(), count}; }
};

// Index of v in table, appending it when it is not among the recent entries (pages use few
// distinct values, and a bounded search keeps a pathological page linear).
template <class T, class Eq> size_t Intern(std::vector<T>& table, const T& v, Eq eq) {
  const size_t n = table.size();
  for (size_t k = 0; k < n && k < 64; ++k)
    if (eq(table[n - 1 - k], v)) return n - 1 - k;
  table.push_back(v);
  return n;
}

bool SameTransform(const QTransform& a, const QTransform& b) {
  return SameBits(a.m11(), b.m11()) && SameBits(a.m12(), b.m12()) && SameBits(a.m13(), b.m13()) &&
         SameBits(a.m21(), b.m21()) && SameBits(a.m22(), b.m22()) && SameBits(a.m23(), b.m23()) &&
         SameBits(a.m31(), b.m31()) && SameBits(a.m32(), b.m32()) && SameBits(a.m33(), b.m33());
}

bool IsPlainLine(const TShapeOp& s) {
  return s.kind == TShapeOp::Polyline && s.pen && !s.brush && !s.hatchBackground &&
         s.points.size() >= 2 && s.path.isEmpty() && s.rect == QRectF();
}

// A run the Glyphs record can hold: glyphs on one horizontal baseline.
bool IsPlainRun(QGlyphRun::GlyphRunFlags flags, double boldOffset, std::span<const quint32> glyphs,
                std::span<const QPointF> pos) {
  if (glyphs.empty() || pos.size() != glyphs.size() || flags != 0) return false;
  if (!std::isfinite(boldOffset)) return false;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    if (!SameBits(pos[i].y(), pos[0].y()) || !std::isfinite(pos[i].x())) return false;
  }
  return true;
}

}  // namespace

// Where the encoded operations of a packed or spilled list are: deflated in memory (packed),
// or in the file, as they were held (spilled) or deflated (a packed list spilled).
struct TDisplayList::TSpillRef {
  std::shared_ptr<vx::TPageSpillFile> file;  // null: packed in memory
  uint64_t offset = 0;
  size_t advanceBytes = 0, codeBytes = 0;
  bool packed = false;
  size_t storedBytes = 0;  // in memory or in the file
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // packed in memory
};

namespace {

// One compressor and one decompressor per thread, made on first use (making one costs more
// than packing a page).
struct TPacker {
  libdeflate_compressor* c = nullptr;
  libdeflate_decompressor* d = nullptr;
  ~TPacker() {
    if (c) libdeflate_free_compressor(c);
    if (d) libdeflate_free_decompressor(d);
  }
};
TPacker& Packer() {
  thread_local TPacker p;
  return p;
}

// The fastest level: pages are packed while the report records, and a page's operations
// (small numbers, repeated records) shrink to a third at it already.
constexpr int kPackLevel = 1;

}  // namespace

struct TDisplayList::TCode {
  std::shared_ptr<const void> hold;  // the block read back or inflated, while it is walked
  const uint8_t* code;
  size_t size;
  const uint8_t* advances;
};

bool TDisplayList::PlaysAs(const TDisplayList& other) const {
  if (this == &other) return true;
  // Packed or spilled lists play alike when they read the same stored bytes.
  if (spill_ != other.spill_ || encoder_ || other.encoder_) return false;
  if (frameWidth != other.frameWidth || frameHeight != other.frameHeight ||
      count_ != other.count_ || code_ != other.code_ || advances_ != other.advances_ ||
      transforms_ != other.transforms_ || pens_ != other.pens_ || faces_ != other.faces_ ||
      colors_ != other.colors_ || kept_.size() != other.kept_.size())
    return false;
  for (size_t i = 0; i < kept_.size(); ++i) {
    const TPaintOp &a = kept_[i], &b = other.kept_[i];
    if (a.xf != b.xf || a.clip != b.clip || a.body.index() != b.body.index()) return false;
    if (const auto* sa = std::get_if<TShapeOp>(&a.body)) {
      const TShapeOp& sb = std::get<TShapeOp>(b.body);
      if (sa->kind != sb.kind || sa->points != sb.points || sa->rect != sb.rect ||
          sa->path != sb.path || sa->pen != sb.pen || sa->brush != sb.brush ||
          sa->hatchBackground != sb.hatchBackground)
        return false;
    } else if (const auto* pa = std::get_if<TPictureOp>(&a.body)) {
      const TPictureOp& pb = std::get<TPictureOp>(b.body);
      if (pa->target != pb.target) return false;
      if (pa->list != pb.list && (!pa->list || !pb.list || !pa->list->PlaysAs(*pb.list)))
        return false;
    } else {
      return false;  // glyphs, images and SVG kept as emitted: not compared
    }
  }
  return true;
}

TDisplayList::TCode TDisplayList::Code() const {
  if (!spill_)
    return {nullptr, code_.data(), code_.size(), reinterpret_cast<const uint8_t*>(advances_.data())};
  const TSpillRef& r = *spill_;
  const size_t rawBytes = r.advanceBytes + r.codeBytes;
  std::shared_ptr<const std::vector<uint8_t>> block =
      r.file ? r.file->Read(r.offset, r.storedBytes) : r.bytes;
  if (r.packed) {
    TPacker& p = Packer();
    if (!p.d) p.d = libdeflate_alloc_decompressor();
    // Not zeroed first: inflating writes every byte, and a find reads every page of a long
    // report, where clearing the room first would cost as much as a tenth of the inflating.
    std::shared_ptr<uint8_t[]> raw = std::make_shared_for_overwrite<uint8_t[]>(rawBytes);
    size_t got = 0;
    if (!p.d || libdeflate_deflate_decompress(p.d, block->data(), block->size(), raw.get(),
                                              rawBytes, &got) != LIBDEFLATE_SUCCESS ||
        got != rawBytes)
      throw EReadError("A recorded page cannot be read back: its packed operations are damaged");
    const uint8_t* base = raw.get();
    return {std::move(raw), base + r.advanceBytes, r.codeBytes, base};
  }
  const uint8_t* base = block->data();
  return {std::move(block), base + r.advanceBytes, r.codeBytes, base};
}

bool TDisplayList::Spilled() const { return spill_ && spill_->file; }

std::shared_ptr<TDisplayList> TDisplayList::Shell() const {
  auto shell = std::make_shared<TDisplayList>();
  shell->encoder_.reset();
  shell->frameWidth = frameWidth;
  shell->frameHeight = frameHeight;
  shell->transforms_ = transforms_;
  shell->pens_ = pens_;
  shell->faces_ = faces_;
  shell->colors_ = colors_;
  shell->kept_ = kept_;
  shell->count_ = count_;
  return shell;
}

std::vector<uint8_t> TDisplayList::RawBlock() const {
  const size_t advanceBytes = advances_.size() * sizeof(double);
  std::vector<uint8_t> block(advanceBytes + code_.size());
  if (advanceBytes) std::memcpy(block.data(), advances_.data(), advanceBytes);
  if (!code_.empty()) std::memcpy(block.data() + advanceBytes, code_.data(), code_.size());
  return block;
}

std::shared_ptr<const TDisplayList> TDisplayList::Pack() const {
  if (spill_) {
    auto shell = Shell();
    shell->spill_ = spill_;
    return shell;
  }
  const std::vector<uint8_t> raw = RawBlock();
  TPacker& p = Packer();
  if (!p.c) p.c = libdeflate_alloc_compressor(kPackLevel);
  if (!p.c) throw std::bad_alloc();
  std::vector<uint8_t> packed(libdeflate_deflate_compress_bound(p.c, raw.size()));
  packed.resize(libdeflate_deflate_compress(p.c, raw.data(), raw.size(), packed.data(), packed.size()));
  if (packed.empty() && !raw.empty()) throw std::bad_alloc();
  packed.shrink_to_fit();
  auto ref = std::make_shared<TSpillRef>();
  ref->advanceBytes = advances_.size() * sizeof(double);
  ref->codeBytes = code_.size();
  ref->packed = true;
  ref->storedBytes = packed.size();
  ref->bytes = std::make_shared<const std::vector<uint8_t>>(std::move(packed));
  auto shell = Shell();
  shell->spill_ = std::move(ref);
  return shell;
}

std::shared_ptr<const TDisplayList> TDisplayList::Spill(
    const std::shared_ptr<vx::TPageSpillFile>& file) const {
  auto shell = Shell();
  if (spill_ && spill_->file) {
    shell->spill_ = spill_;
    return shell;
  }
  auto ref = std::make_shared<TSpillRef>();
  if (spill_) {  // packed: the packed bytes go to the file
    *ref = *spill_;
    ref->bytes.reset();
    ref->offset = file->Append(*spill_->bytes);
  } else {
    const std::vector<uint8_t> block = RawBlock();
    ref->offset = file->Append(block);
    ref->advanceBytes = advances_.size() * sizeof(double);
    ref->codeBytes = code_.size();
    ref->storedBytes = block.size();
  }
  ref->file = file;
  shell->spill_ = std::move(ref);
  return shell;
}

struct TDisplayList::TEncoder {
  TCodecState state;
  std::unordered_map<uint64_t, uint32_t> advanceIndex;  // bits of an advance -> its index
  TFaceCmaps cmaps;
  std::vector<std::pair<size_t, char32_t>> kept;  // characters of the run being encoded
};

TDisplayList::TDisplayList() : encoder_(std::make_unique<TEncoder>()) {}

TDisplayList::TDisplayList(const TDisplayList& o)
    : frameWidth(o.frameWidth), frameHeight(o.frameHeight), code_(o.code_),
      transforms_(o.transforms_), pens_(o.pens_), faces_(o.faces_), colors_(o.colors_),
      advances_(o.advances_), kept_(o.kept_), count_(o.count_),
      encoder_(o.encoder_ ? std::make_unique<TEncoder>(*o.encoder_) : nullptr), spill_(o.spill_) {}

TDisplayList& TDisplayList::operator=(const TDisplayList& o) {
  if (this != &o) {
    TDisplayList copy(o);
    std::swap(frameWidth, copy.frameWidth);
    std::swap(frameHeight, copy.frameHeight);
    code_.swap(copy.code_);
    transforms_.swap(copy.transforms_);
    pens_.swap(copy.pens_);
    faces_.swap(copy.faces_);
    colors_.swap(copy.colors_);
    advances_.swap(copy.advances_);
    kept_.swap(copy.kept_);
    std::swap(count_, copy.count_);
    encoder_.swap(copy.encoder_);
    spill_.swap(copy.spill_);
  }
  return *this;
}

TDisplayList::~TDisplayList() = default;

void TDisplayList::Append(TPaintOp&& op) {
  if (!encoder_) encoder_ = std::make_unique<TEncoder>();  // appending after Finish
  ++count_;
  const TShapeOp* line = std::get_if<TShapeOp>(&op.body);
  if (line && !IsPlainLine(*line)) line = nullptr;
  const TGlyphOp* run = std::get_if<TGlyphOp>(&op.body);
  // Const: reading the run's shared lists through non-const ones would copy them.
  const QList<quint32> glyphs = run ? run->run.glyphIndexes() : QList<quint32>();
  const QList<QPointF> positions = run ? run->run.positions() : QList<QPointF>();
  const std::span<const quint32> glyphSpan(glyphs.constData(), size_t(glyphs.size()));
  const std::span<const QPointF> positionSpan(positions.constData(), size_t(positions.size()));
  if (run && !IsPlainRun(run->run.flags(), run->boldOffset, glyphSpan, positionSpan)) run = nullptr;
  if (!line && !run) {
    PutRaw(code_, uint8_t(tKept));
    PutVarint(code_, kept_.size());
    kept_.push_back(std::move(op));
    return;
  }

  EncodeState(op.xf, op.clip);
  if (line) {
    TCodecState& st = encoder_->state;
    const size_t at = code_.size();
    code_.push_back(0);
    PutVarint(code_, Intern(pens_, *line->pen, std::equal_to<QPen>()));
    PutVarint(code_, size_t(line->points.size()));
    const double first[4] = {line->points[0].x(), line->points[0].y(), line->points[1].x(),
                             line->points[1].y()};
    code_[at] = uint8_t(tLine | (PutChanged(code_, st.line, first, 4) << 4));
    for (qsizetype i = 2; i < line->points.size(); ++i) {
      PutRaw(code_, line->points[i].x());
      PutRaw(code_, line->points[i].y());
    }
    return;
  }
  const QRawFont face = run->run.rawFont();
  EncodeGlyphs({op.xf, op.clip, face, glyphSpan, positionSpan, run->color, run->boldOffset, run->text});
}

TPaintOp TGlyphRunData::Op() const {
  TGlyphOp op;
  op.run.setRawFont(face);
  op.run.setGlyphIndexes(QList<quint32>(glyphs.begin(), glyphs.end()));
  op.run.setPositions(QList<QPointF>(positions.begin(), positions.end()));
  op.color = color;
  op.boldOffset = boldOffset;
  op.text = std::u16string(text);
  return TPaintOp{xf, clip, std::move(op)};
}

void TDisplayList::AppendGlyphs(const TGlyphRunData& run) {
  if (!IsPlainRun(QGlyphRun::GlyphRunFlags(), run.boldOffset, run.glyphs, run.positions)) {
    Append(run.Op());  // kept as emitted, as Append keeps such a run
    return;
  }
  if (!encoder_) encoder_ = std::make_unique<TEncoder>();
  ++count_;
  EncodeState(run.xf, run.clip);
  EncodeGlyphs(run);
}

void TDisplayList::EncodeState(const QTransform& opXf, const std::optional<QRectF>& opClip) {
  TCodecState& st = encoder_->state;
  const size_t xf = Intern(transforms_, opXf, SameTransform);
  if (int(xf) != st.transform) {
    PutRaw(code_, uint8_t(tTransform));
    PutVarint(code_, xf);
    st.transform = int(xf);
  }
  if (!opClip) {
    if (st.clipped) PutRaw(code_, uint8_t(tNoClip));
    st.clipped = false;
  } else {
    const double c[4] = {opClip->x(), opClip->y(), opClip->width(), opClip->height()};
    bool same = st.clipped;
    for (int i = 0; i < 4 && same; ++i) same = SameBits(st.clip[i], c[i]);
    if (!same) {
      const size_t at = code_.size();
      code_.push_back(0);
      code_[at] = uint8_t(tClip | (PutChanged(code_, st.clip, c, 4) << 4));
      st.clipped = true;
    }
  }
}

void TDisplayList::EncodeGlyphs(const TGlyphRunData& run) {
  TCodecState& st = encoder_->state;
  const std::span<const quint32> glyphs = run.glyphs;
  const std::span<const QPointF> positions = run.positions;
  const size_t at = code_.size();
  code_.push_back(0);
  const size_t face = Intern(faces_, run.face, std::equal_to<QRawFont>());
  PutVarint(code_, face);
  PutVarint(code_, Intern(colors_, run.color, std::equal_to<QColor>()));
  uint8_t flags = 0;
  // The characters the face's map would not give back for their glyphs. Text that does not
  // hold one character per glyph is not the run's own and is left out.
  std::vector<std::pair<size_t, char32_t>>& kept = encoder_->kept;
  kept.clear();
  if (!run.text.empty()) {
    const vx::TReverseCmap& cmap = encoder_->cmaps.Of(face, faces_[face]);
    const std::u16string_view t = run.text;
    size_t g = 0;
    for (size_t u = 0; u < t.size(); ++u, ++g) {
      char32_t c = t[u];
      if (c >= 0xD800 && c < 0xDC00 && u + 1 < t.size() && t[u + 1] >= 0xDC00 && t[u + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (t[++u] - 0xDC00);
      if (g < glyphs.size() && cmap.CharOf(glyphs[g]) != c) kept.emplace_back(g, c);
    }
    if (g != glyphs.size()) kept.clear();
  }
  if (!kept.empty()) flags |= 0x8;
  if (run.boldOffset != 0) {
    flags |= 0x1;
    PutRaw(code_, run.boldOffset);
  }
  const double origin[2] = {positions[0].x(), positions[0].y()};
  flags |= uint8_t(PutChanged(code_, st.origin, origin, 2) << 1);
  code_[at] = uint8_t(tGlyphs | (flags << 4));
  PutVarint(code_, glyphs.size());
  for (quint32 g : glyphs) PutVarint(code_, g);
  // Neighbouring glyphs often stand at the same distance (digits, full-width text): the
  // index of the distance before is taken again without a look-up.
  bool havePrevious = false;
  uint64_t previousBits = 0;
  uint32_t previousIndex = 0;
  for (size_t i = 1; i < positions.size(); ++i) {
    const double advance = positions[i].x() - positions[i - 1].x();
    uint64_t bits;
    std::memcpy(&bits, &advance, sizeof bits);
    if (!havePrevious || bits != previousBits) {
      // try_emplace: no node is made for an advance already in the table (most of them).
      auto [it, added] = encoder_->advanceIndex.try_emplace(bits, uint32_t(advances_.size()));
      if (added) advances_.push_back(advance);
      havePrevious = true;
      previousBits = bits;
      previousIndex = it->second;
    }
    PutVarint(code_, previousIndex);
  }
  if (!kept.empty()) {
    PutVarint(code_, kept.size());
    size_t last = 0;
    for (const auto& [g, c] : kept) {
      PutVarint(code_, g - last);
      PutVarint(code_, c);
      last = g;
    }
  }
}

void TDisplayList::Finish() {
  encoder_.reset();
  code_.shrink_to_fit();
  transforms_.shrink_to_fit();
  pens_.shrink_to_fit();
  faces_.shrink_to_fit();
  colors_.shrink_to_fit();
  advances_.shrink_to_fit();
}

// Decoding reuses one operation of each encoded kind for the whole list: the polygon, glyph
// and position buffers keep their capacity from record to record, so reading a page back
// costs no heap allocation per operation. Every field of a reused operation is written for each
// record (nothing carries over from the record before), and the buffers are implicitly
// shared: a callback that keeps a copy of the operation keeps its own data, and the next
// record then writes into fresh buffers.
void TDisplayList::ForEach(const std::function<void(const TPaintOp&)>& f) const {
  TCodecState st;
  const TCode code = Code();
  TReader in{code.code};
  const uint8_t* end = code.code + code.size;
  TPaintOp lineOp, glyphOp;
  lineOp.body.emplace<TShapeOp>();
  glyphOp.body.emplace<TGlyphOp>();
  TShapeOp& line = std::get<TShapeOp>(lineOp.body);
  TGlyphOp& run = std::get<TGlyphOp>(glyphOp.body);
  QList<quint32> glyphs;
  QList<QPointF> positions;
  TFaceCmaps cmaps;
  while (in.p < end) {
    const uint8_t tag = in.Raw<uint8_t>();
    const uint8_t flags = tag >> 4;
    switch (tag & 0x0F) {
      case tTransform:
        lineOp.xf = glyphOp.xf = transforms_[in.Varint()];
        break;
      case tNoClip:
        lineOp.clip.reset();
        glyphOp.clip.reset();
        break;
      case tClip:
        in.Changed(st.clip, flags, 4);
        lineOp.clip = glyphOp.clip = QRectF(st.clip[0], st.clip[1], st.clip[2], st.clip[3]);
        break;
      case tLine: {
        line.pen = pens_[in.Varint()];
        const qsizetype n = qsizetype(in.Varint());
        in.Changed(st.line, flags, 4);
        line.points.resize(std::max<qsizetype>(n, 2));  // Append keeps lines of two points or more
        QPointF* p = line.points.data();
        p[0] = QPointF(st.line[0], st.line[1]);
        p[1] = QPointF(st.line[2], st.line[3]);
        for (qsizetype i = 2; i < n; ++i) {
          const double x = in.Raw<double>();
          p[i] = QPointF(x, in.Raw<double>());
        }
        f(lineOp);
        break;
      }
      case tGlyphs: {
        const TGlyphRecord r =
            ReadGlyphRecord(in, st, flags, code.advances, faces_, cmaps, glyphs, positions, run.text);
        run.run.setRawFont(faces_[r.face]);
        run.color = colors_[r.color];
        run.boldOffset = r.bold;
        run.run.setGlyphIndexes(glyphs);
        run.run.setPositions(positions);
        f(glyphOp);
        // The run lets go of the buffers, so the next record writes into them in place.
        run.run.setGlyphIndexes(QList<quint32>());
        run.run.setPositions(QList<QPointF>());
        break;
      }
      case tKept:
        f(kept_[in.Varint()]);
        break;
      default:
        return;  // not written by Append: stop rather than read garbage
    }
  }
}

void TDisplayList::ForEachGlyphRun(const std::function<void(const TGlyphRunView&)>& glyphs,
                                   const std::function<void(const TPaintOp&)>& kept) const {
  TCodecState st;
  const TCode code = Code();
  TReader in{code.code};
  const uint8_t* end = code.code + code.size;
  static const QTransform kIdentity;
  const QTransform* xf = &kIdentity;
  TGrowBuffer<quint32> indexes;  // reused run after run
  TGrowBuffer<QPointF> positions;
  std::u16string text;
  TFaceCmaps cmaps;
  while (in.p < end) {
    const uint8_t tag = in.Raw<uint8_t>();
    const uint8_t flags = tag >> 4;
    switch (tag & 0x0F) {
      case tTransform:
        xf = &transforms_[in.Varint()];
        break;
      case tNoClip:
        break;
      case tClip:
        in.Changed(st.clip, flags, 4);
        break;
      case tLine: {
        in.Varint();  // pen
        const uint64_t n = in.Varint();
        in.Changed(st.line, flags, 4);
        if (n > 2) in.p += (n - 2) * 2 * sizeof(double);
        break;
      }
      case tGlyphs: {
        const TGlyphRecord r =
            ReadGlyphRecord(in, st, flags, code.advances, faces_, cmaps, indexes, positions, text);
        glyphs({*xf, faces_[r.face], indexes.span(), positions.span(), r.bold, text});
        break;
      }
      case tKept:
        kept(kept_[in.Varint()]);
        break;
      default:
        return;
    }
  }
}

void TDisplayList::Walk(TWalker& walker) const {
  TCodecState st;
  const TCode code = Code();
  TReader in{code.code};
  const uint8_t* end = code.code + code.size;
  static const QTransform kIdentity;
  const QTransform* xf = &kIdentity;
  TGrowBuffer<quint32> indexes;  // reused record after record
  TGrowBuffer<QPointF> points;
  std::u16string text;
  TFaceCmaps cmaps;
  while (in.p < end) {
    const uint8_t tag = in.Raw<uint8_t>();
    const uint8_t flags = tag >> 4;
    switch (tag & 0x0F) {
      case tTransform:
        xf = &transforms_[in.Varint()];
        walker.Transform(*xf);
        break;
      case tNoClip:
        walker.Clip(std::nullopt);
        break;
      case tClip:
        in.Changed(st.clip, flags, 4);
        walker.Clip(QRectF(st.clip[0], st.clip[1], st.clip[2], st.clip[3]));
        break;
      case tLine: {
        const QPen& pen = pens_[in.Varint()];
        const size_t n = size_t(in.Varint());
        in.Changed(st.line, flags, 4);
        points.resize(std::max<size_t>(n, 2));
        QPointF* at = points.data();
        at[0] = QPointF(st.line[0], st.line[1]);
        at[1] = QPointF(st.line[2], st.line[3]);
        for (size_t i = 2; i < n; ++i) {
          const double x = in.Raw<double>();
          at[i] = QPointF(x, in.Raw<double>());
        }
        walker.Line(pen, points.span());
        break;
      }
      case tGlyphs: {
        const TGlyphRecord r =
            ReadGlyphRecord(in, st, flags, code.advances, faces_, cmaps, indexes, points, text);
        walker.Glyphs({*xf, faces_[r.face], indexes.span(), points.span(), r.bold, text},
                      colors_[r.color]);
        break;
      }
      case tKept:
        walker.Kept(kept_[in.Varint()]);
        break;
      default:
        return;
    }
  }
}

std::vector<TPaintOp> TDisplayList::Ops() const {
  std::vector<TPaintOp> out;
  out.reserve(count_);
  ForEach([&](const TPaintOp& op) { out.push_back(op); });
  return out;
}

std::size_t TDisplayList::OwnBytes() const {
  // Besides the buffers, the heap holds the list's shared counts, the holders of packed bytes,
  // and a header for every block: a few hundred bytes a page, which a long report's thousands
  // of pages make tens of megabytes. Counted, so that a page budget bounds what pages take.
  constexpr size_t kHeader = 2 * sizeof(void*);  // the allocator's, per block
  constexpr size_t kCounts = 2 * sizeof(long);   // a shared block's use and weak counts
  size_t bytes = sizeof(TDisplayList) + kCounts + code_.capacity() +
                 transforms_.capacity() * sizeof(QTransform) + pens_.capacity() * sizeof(QPen) +
                 faces_.capacity() * sizeof(QRawFont) + colors_.capacity() * sizeof(QColor) +
                 advances_.capacity() * sizeof(double) + kept_.capacity() * sizeof(TPaintOp);
  size_t blocks = 1;
  for (size_t capacity : {code_.capacity(), transforms_.capacity(), pens_.capacity(),
                          faces_.capacity(), colors_.capacity(), advances_.capacity(),
                          kept_.capacity()})
    blocks += capacity != 0;
  if (spill_) {
    bytes += sizeof(TSpillRef) + kCounts;
    ++blocks;
    if (!spill_->file && spill_->bytes) {
      bytes += sizeof(std::vector<uint8_t>) + kCounts + spill_->bytes->capacity();
      blocks += 2;
    }
  }
  return bytes + blocks * kHeader;
}
