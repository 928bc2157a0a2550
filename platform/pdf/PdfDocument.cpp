#include "platform/pdf/PdfDocument.h"

#include <libdeflate.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace vx::pdf {

// Level 3 of libdeflate. Measured on the list report's page contents (bench_list, 50,000 rows,
// 1,284 pages, 37.0 MB of operators), one thread: level 1 252 ms and 5.91 MB, level 3 625 ms /
// 5.45 MB, level 6 1354 ms / 5.17 MB, level 9 3471 ms / 5.16 MB; zlib's level 6 1694 ms /
// 5.32 MB. Level 1 made files as large as the Qt path's; level 3 makes them 10 % smaller, and
// at 0.5 ms a page on the worker thread it stays well behind the 2 ms a page of building the
// content, so with two cores it costs no time. Level 6 would take half as long as the content
// itself for 5 % less.
constexpr int kDefaultLevel = 3;

// ---- content stream -------------------------------------------------------------------------

TContent& TContent::Num(double v) {
  // As Number(): thousandths, rounded half away from zero, no exponent; written in place.
  // The rounding is done here rather than by llround (a library call, and the most frequent
  // one of a page): the fraction left by truncation is exact below 2^52.
  double m = std::isfinite(v) ? v * 1000.0 : 0.0;
  long long milli;
  if (std::abs(m) < 4.5e15) {
    milli = static_cast<long long>(m);
    const double rest = m - static_cast<double>(milli);
    milli += (rest >= 0.5) - (rest <= -0.5);
  } else {
    milli = std::llround(m);
  }
  // Separator, sign, up to 19 digits, point, three decimals and the trailing space.
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  *--p = ' ';
  unsigned long long u = milli < 0 ? 0ULL - static_cast<unsigned long long>(milli)
                                   : static_cast<unsigned long long>(milli);
  unsigned long long whole = u / 1000;
  unsigned frac = unsigned(u % 1000);
  if (frac) {
    if (frac % 100 == 0) {
      *--p = char('0' + frac / 100);
    } else if (frac % 10 == 0) {
      *--p = char('0' + frac / 10 % 10);
      *--p = char('0' + frac / 100);
    } else {
      *--p = char('0' + frac % 10);
      *--p = char('0' + frac / 10 % 10);
      *--p = char('0' + frac / 100);
    }
    *--p = '.';
  }
  // Two digits a step: most numbers of a page have three or four before the point.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  while (whole >= 100) {
    const unsigned pair = unsigned(whole % 100);
    whole /= 100;
    *--p = kPairs[2 * pair + 1];
    *--p = kPairs[2 * pair];
  }
  if (whole >= 10) {
    *--p = kPairs[2 * whole + 1];
    *--p = kPairs[2 * whole];
  } else {
    *--p = char('0' + whole);
  }
  if (milli < 0) *--p = '-';
  if (!s_.empty()) {
    const char last = s_.back();
    if (last != '\n' && last != ' ' && last != '[' && last != '>') *--p = ' ';
  }
  s_.append(p, size_t(end - p));
  return *this;
}

void TContent::Transform(double a, double b, double c, double d, double e, double f) {
  Num(a).Num(b).Num(c).Num(d).Num(e).Num(f).Op("cm");
}

void TContent::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  Num(x1).Num(y1).Num(x2).Num(y2).Num(x3).Num(y3).Op("c");
}

void TContent::Dash(std::span<const double> pattern, double phase) {
  s_ += '[';
  for (double v : pattern) Num(v);
  if (s_.back() == ' ') s_.pop_back();
  s_ += "] ";
  Num(phase).Op("d");
}

namespace {
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
}  // namespace

void TContent::StrokeRGB(int r, int g, int b) {
  Num(Clamp255(r) / 255.0).Num(Clamp255(g) / 255.0).Num(Clamp255(b) / 255.0).Op("RG");
}

void TContent::FillRGB(int r, int g, int b) {
  Num(Clamp255(r) / 255.0).Num(Clamp255(g) / 255.0).Num(Clamp255(b) / 255.0).Op("rg");
}

void TContent::FillPattern(std::string_view name) {
  Raw("/Pattern cs ").Raw(name).Op(" scn");
}

void TContent::TextMatrix(double a, double b, double c, double d, double e, double f) {
  // The texts of a page mostly share their size and direction: the first four numbers are
  // written again as they were last time.
  const double key[4] = {a, b, c, d};
  if (tmText_.empty() || std::memcmp(key, tmKey_, sizeof key) != 0) {
    TContent head;
    head.Num(a).Num(b).Num(c).Num(d);
    tmText_ = std::move(head.s_);
    std::memcpy(tmKey_, key, sizeof key);
  }
  if (!s_.empty()) {
    const char last = s_.back();
    if (last != '\n' && last != ' ' && last != '[' && last != '>') s_ += ' ';
  }
  s_ += tmText_;
  Num(e).Num(f).Op("Tm");
}

void TContent::ShowCodes(std::span<const uint16_t> codes, std::span<const double> adjustAfter) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The hex digits go through a buffer of their own, a block at a time into the content.
  char buf[256];
  size_t n = 0;
  auto flush = [&] {
    s_.append(buf, n);
    n = 0;
  };
  s_ += '[';
  bool open = false;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (n > sizeof buf - 8) flush();
    if (!open) {
      buf[n++] = '<';
      open = true;
    }
    const uint16_t c = codes[i];
    buf[n++] = kHex[c >> 12];
    buf[n++] = kHex[(c >> 8) & 15];
    buf[n++] = kHex[(c >> 4) & 15];
    buf[n++] = kHex[c & 15];
    const double a = i < adjustAfter.size() ? adjustAfter[i] : 0;
    // An adjustment that reads as zero thousandths is left out (written: it rounds to zero
    // below half a thousandth).
    if (i + 1 < codes.size() && !(std::abs(a * 1000) < 0.5)) {
      buf[n++] = '>';
      open = false;
      flush();
      Num(a);
      s_.pop_back();
    }
  }
  if (open) buf[n++] = '>';
  flush();
  Op("] TJ");
}

// ---- deflate --------------------------------------------------------------------------------

std::vector<uint8_t> Deflate(std::span<const uint8_t> data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  if (!c) throw std::runtime_error("PDF: cannot start the compressor");
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, data.size()));
  const size_t n = libdeflate_zlib_compress(c, data.data(), data.size(), out.data(), out.size());
  libdeflate_free_compressor(c);
  out.resize(n);
  return out;
}

// ---- the worker: compresses and writes objects in order -------------------------------------

struct TDocument::TJob {
  uint32_t num = 0;        // 0: raw bytes (header, xref, trailer)
  std::string head;        // object body, or stream dictionary entries
  std::vector<uint8_t> data;
  bool stream = false, compress = false;
};

struct TDocument::TWorker {
  explicit TWorker(TSink s, int level) : sink(std::move(s)), level(level) {
    thread = std::thread([this] { Run(); });
  }
  ~TWorker() { Stop(); }

  // Ends the thread once the queue is written; abandon: drops what is still queued (a write
  // given up writes nothing more).
  void Stop(bool abandon = false) {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      if (abandon) queue.clear();
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }

  void Push(TJob&& job) {
    std::unique_lock lock(mutex);
    // Keep memory flat: the caller waits while the worker is far behind.
    room.wait(lock, [&] { return pending < kMaxPending || error || queue.empty(); });
    if (error) std::rethrow_exception(error);
    pending += job.data.size() + job.head.size();
    queue.push_back(std::move(job));
    wake.notify_one();
  }

  // Waits until everything queued is written; rethrows the sink's error.
  void Drain() {
    std::unique_lock lock(mutex);
    room.wait(lock, [&] { return (queue.empty() && !busy) || error; });
    if (error) std::rethrow_exception(error);
  }

  void Run() {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    for (;;) {
      TJob job;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (queue.empty()) break;
        job = std::move(queue.front());
        queue.pop_front();
        busy = true;
      }
      const size_t size = job.data.size() + job.head.size();
      if (!error) {
        try {
          Write(job, c);
        } catch (...) {
          std::lock_guard lock(mutex);
          error = std::current_exception();
        }
      }
      {
        std::lock_guard lock(mutex);
        pending -= size;
        busy = false;
      }
      room.notify_all();
    }
    if (c) libdeflate_free_compressor(c);
  }

  void Put(std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
    if (out.size() >= kPiece) Flush();
  }
  void Put(std::span<const uint8_t> s) {
    if (s.size() >= kPiece) {
      Flush();
      sink(s);
      position += s.size();
      return;
    }
    out.insert(out.end(), s.begin(), s.end());
    if (out.size() >= kPiece) Flush();
  }
  void Flush() {
    if (out.empty()) return;
    sink(std::span<const uint8_t>(out.data(), out.size()));
    position += out.size();
    out.clear();
  }
  uint64_t Position() const { return position + out.size(); }

  void Write(TJob& job, libdeflate_compressor* c) {
    if (job.num == 0) {
      Put(std::string_view(job.head));
      Put(std::span<const uint8_t>(job.data));
      Flush();
      return;
    }
    if (offsets.size() <= job.num) offsets.resize(job.num + 1, 0);
    offsets[job.num] = Position();
    std::string head = std::to_string(job.num) + " 0 obj\n";
    if (!job.stream) {
      head += job.head;
      head += "\nendobj\n";
      Put(std::string_view(head));
      return;
    }
    std::span<const uint8_t> body(job.data);
    if (job.compress) {
      if (!c) throw std::runtime_error("PDF: cannot start the compressor");
      packed.resize(libdeflate_zlib_compress_bound(c, job.data.size()));
      packed.resize(libdeflate_zlib_compress(c, job.data.data(), job.data.size(), packed.data(),
                                             packed.size()));
      body = packed;
    }
    head += "<<";
    head += job.head;
    head += " /Length " + std::to_string(body.size());
    if (job.compress) head += " /Filter /FlateDecode";
    head += ">>\nstream\n";
    Put(std::string_view(head));
    Put(body);
    Put(std::string_view("\nendstream\nendobj\n"));
  }

  static constexpr size_t kPiece = size_t{1} << 16;
  // Content waiting for the worker: some seventy pages of a list report, enough to even out
  // the two threads; a worker starved by a busy machine holds the writer back instead of
  // letting memory grow.
  static constexpr size_t kMaxPending = size_t{2} << 20;
  TSink sink;
  int level;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake, room;
  std::deque<TJob> queue;
  size_t pending = 0;
  bool stopping = false, busy = false;
  std::exception_ptr error;
  // Owned by the worker thread until Drain returns.
  std::vector<uint8_t> out, packed;
  uint64_t position = 0;
  std::vector<uint64_t> offsets;
};

// ---- document -------------------------------------------------------------------------------

namespace {

std::string Ref(uint32_t n) { return std::to_string(n) + " 0 R"; }

// A text string as UTF-16BE with its byte order mark, in hex.
std::string TextString(std::u16string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<FEFF";
  for (char16_t c : s) {
    out += kHex[c >> 12];
    out += kHex[(c >> 8) & 15];
    out += kHex[(c >> 4) & 15];
    out += kHex[c & 15];
  }
  return out + ">";
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string XmlEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n') out += c;
    }
  }
  return out;
}

uint64_t Hash(uint64_t h, std::span<const uint8_t> bytes) {
  // FNV-1a over 64 bits, eight bytes a step where it can.
  const uint64_t kPrime = 0x100000001b3ULL;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, bytes.data() + i, 8);
    h = (h ^ v) * kPrime;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * kPrime;
  return h;
}

}  // namespace

TDocument::TDocument(TSink sink, TDocumentOptions options) : options_(std::move(options)) {
  if (options_.CompressionLevel <= 0) options_.CompressionLevel = kDefaultLevel;
  if (!options_.Created) options_.Created = std::time(nullptr);
  worker_ = std::make_unique<TWorker>(std::move(sink), options_.CompressionLevel);
  WriteHeader();
  pagesObject_ = Reserve();
}

TDocument::~TDocument() {
  if (worker_) worker_->Stop(true);
}

void TDocument::WriteHeader() {
  TJob job;
  job.head = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  Enqueue(std::move(job));
}

void TDocument::Enqueue(TJob&& job) { worker_->Push(std::move(job)); }

uint32_t TDocument::Reserve() { return next_++; }

void TDocument::WriteObject(uint32_t num, std::string_view body) {
  TJob job;
  job.num = num;
  job.head = std::string(body);
  Enqueue(std::move(job));
}

void TDocument::WriteStream(uint32_t num, std::string_view dict, std::vector<uint8_t> data,
                            bool compress) {
  TJob job;
  job.num = num;
  job.head = std::string(dict);
  job.data = std::move(data);
  job.stream = true;
  job.compress = compress;
  Enqueue(std::move(job));
}

void TDocument::BeginPage(double widthPt, double heightPt) {
  if (inPage_) EndPage();
  inPage_ = true;
  pageWidth_ = widthPt;
  pageHeight_ = heightPt;
  content_.Data().clear();
  fonts_.clear();
  xobjects_.clear();
  patterns_.clear();
  states_.clear();
}

std::string TDocument::FontName(uint32_t fontObject) {
  auto [it, added] = fontNames_.try_emplace(fontObject);
  if (added) it->second = "/F" + std::to_string(fontNames_.size());
  fonts_[it->second] = fontObject;
  return it->second;
}

std::string TDocument::ImageName(const TImageData& image) {
  uint64_t key = Hash(0xcbf29ce484222325ULL, image.Jpeg.empty() ? image.Samples : image.Jpeg);
  key = Hash(key, image.Alpha);
  key ^= uint64_t(image.Width) * 0x9E3779B97F4A7C15ULL ^ uint64_t(image.Height) << 32 ^
         uint64_t(image.Components) ^ uint64_t(image.InvertedCmyk) << 8;
  auto it = images_.find(key);
  if (it == images_.end()) {
    const uint32_t num = Reserve();
    std::string dict = " /Type /XObject /Subtype /Image /Width " + std::to_string(image.Width) +
                       " /Height " + std::to_string(image.Height) + " /BitsPerComponent 8";
    dict += image.Components == 1   ? " /ColorSpace /DeviceGray"
            : image.Components == 4 ? " /ColorSpace /DeviceCMYK"
                                    : " /ColorSpace /DeviceRGB";
    if (image.Components == 4 && image.InvertedCmyk) dict += " /Decode [1 0 1 0 1 0 1 0]";
    if (!image.Alpha.empty()) {
      const uint32_t mask = Reserve();
      WriteStream(mask,
                  " /Type /XObject /Subtype /Image /Width " + std::to_string(image.Width) +
                      " /Height " + std::to_string(image.Height) +
                      " /BitsPerComponent 8 /ColorSpace /DeviceGray",
                  image.Alpha, true);
      dict += " /SMask " + Ref(mask);
    }
    if (!image.Jpeg.empty()) {
      dict += " /Filter /DCTDecode";
      WriteStream(num, dict, image.Jpeg, false);
    } else {
      WriteStream(num, dict, image.Samples, true);
    }
    it = images_.emplace(key, std::make_pair("/Im" + std::to_string(images_.size() + 1), num)).first;
    imageObjects_[it->second.first] = num;
  }
  xobjects_[it->second.first] = it->second.second;
  return it->second.first;
}

bool TDocument::UseImage(const std::string& name) {
  auto it = imageObjects_.find(name);
  if (it == imageObjects_.end()) return false;
  xobjects_[name] = it->second;
  return true;
}

std::string TDocument::PatternName(const uint8_t (&mask)[8], int r, int g, int b, double pitch) {
  std::string key(reinterpret_cast<const char*>(mask), 8);
  key += Number(r) + " " + Number(g) + " " + Number(b) + " " + Number(pitch) + " " +
         Number(pageHeight_);
  auto it = patternStore_.find(key);
  if (it == patternStore_.end()) {
    const uint32_t num = Reserve();
    TContent c;
    c.FillRGB(r, g, b);
    // Each set cell of the mask is a filled square (row 0 at the top). Squares rather than
    // an image mask: a reader samples an image mask tile by tile, so a diagonal broke into
    // dashes where neighbouring tiles met off the pixel grid. The squares overlap their
    // neighbours by an eighth of a cell so that no pixel row falls between two of them.
    const double cell = pitch / 8;
    c.Transform(cell, 0, 0, cell, 0, 0);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (mask[y] & (0x80 >> x))
          c.Num(x - 0.125).Num(7 - y - 0.125).Num(1.25).Num(1.25).Op("re");
    c.Op("f");
    // The page's top left corner is where the 8 × 8 cell starts, as on a raster device.
    const std::string p = Number(pitch);
    std::string dict = " /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " +
                       p + " " + p + "] /XStep " + p + " /YStep " + p + " /Matrix [1 0 0 1 0 " +
                       Number(std::fmod(pageHeight_, pitch) - pitch) + "] /Resources << >>";
    std::vector<uint8_t> data(c.Data().begin(), c.Data().end());
    WriteStream(num, dict, std::move(data), true);
    it = patternStore_.emplace(key, std::make_pair("/P" + std::to_string(patternStore_.size() + 1), num)).first;
  }
  patterns_[it->second.first] = it->second.second;
  return it->second.first;
}

std::string TDocument::OpacityName(double stroke, double fill) {
  const std::string key = Number(stroke) + " " + Number(fill);
  auto it = stateStore_.find(key);
  if (it == stateStore_.end()) {
    const uint32_t num = Reserve();
    WriteObject(num, "<< /Type /ExtGState /CA " + Number(stroke) + " /ca " + Number(fill) + " >>");
    it = stateStore_.emplace(key, std::make_pair("/G" + std::to_string(stateStore_.size() + 1), num)).first;
  }
  states_[it->second.first] = it->second.second;
  return it->second.first;
}

void TDocument::EndPage() {
  if (!inPage_) return;
  inPage_ = false;
  const uint32_t contents = Reserve(), page = Reserve();
  std::string& s = content_.Data();
  std::vector<uint8_t> data(s.size());
  std::memcpy(data.data(), s.data(), s.size());
  WriteStream(contents, "", std::move(data), true);
  s.clear();
  auto dict = [](const char* name, const std::map<std::string, uint32_t>& m) {
    if (m.empty()) return std::string();
    std::string out = std::string(" /") + name + " <<";
    for (const auto& [n, obj] : m) out += " " + n + " " + Ref(obj);
    return out + " >>";
  };
  // The box always with three decimals (a thousandth of a point, 0.35 µm), as print servers
  // and the tests that read it back expect a page box.
  char box[96];
  std::snprintf(box, sizeof box, "[0 0 %.3f %.3f]", pageWidth_, pageHeight_);
  std::string body = "<< /Type /Page /Parent " + Ref(pagesObject_) + " /MediaBox " + box +
                     " /Resources <<";
  body += dict("Font", fonts_) + dict("XObject", xobjects_) + dict("Pattern", patterns_) +
          dict("ExtGState", states_);
  body += " >> /Contents " + Ref(contents) + " >>";
  WriteObject(page, body);
  pages_.push_back(page);
}

uint32_t TDocument::IccProfile() {
  const uint32_t num = Reserve();
  WriteStream(num, " /N 3", SrgbIccProfile(), true);
  return num;
}

void TDocument::Finish() {
  if (inPage_) EndPage();
  if (pages_.empty()) {  // a file with no page is no PDF a reader opens: one empty A4 sheet
    BeginPage(595.276, 841.89);
    EndPage();
  }
  std::string kids;
  for (uint32_t p : pages_) kids += Ref(p) + " ";
  if (!kids.empty()) kids.pop_back();
  WriteObject(pagesObject_, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                std::to_string(pages_.size()) + " >>");

  char date[32], xmpDate[32];
  std::tm t{};
  gmtime_r(&options_.Created, &t);
  std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &t);
  std::strftime(xmpDate, sizeof xmpDate, "%Y-%m-%dT%H:%M:%SZ", &t);
  const std::string producer = "vxreport PDF writer";
  const uint32_t info = Reserve();
  WriteObject(info, "<< /Title " + TextString(options_.Title) + " /Creator " +
                        LiteralString(options_.Creator) + " /Producer " + LiteralString(producer) +
                        " /CreationDate " + LiteralString(date) + " >>");

  std::string catalog = "<< /Type /Catalog /Pages " + Ref(pagesObject_);
  if (options_.PdfA) {
    const uint32_t meta = Reserve();
    std::string xmp =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
        " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
        " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
        "<dc:format>application/pdf</dc:format>\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
        XmlEscape(Utf8(options_.Title)) +
        "</rdf:li></rdf:Alt></dc:title>\n"
        "<xmp:CreateDate>" + std::string(xmpDate) + "</xmp:CreateDate>\n"
        "<xmp:CreatorTool>" + XmlEscape(options_.Creator) + "</xmp:CreatorTool>\n"
        "<pdf:Producer>" + producer + "</pdf:Producer>\n"
        "<pdfaid:part>2</pdfaid:part>\n<pdfaid:conformance>B</pdfaid:conformance>\n"
        "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    WriteStream(meta, " /Type /Metadata /Subtype /XML",
                std::vector<uint8_t>(xmp.begin(), xmp.end()), false);
    const uint32_t icc = IccProfile();
    catalog += " /Metadata " + Ref(meta) +
               " /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier "
               "(sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1) /DestOutputProfile " +
               Ref(icc) + " >>]";
  }
  catalog += " >>";
  const uint32_t root = Reserve();
  WriteObject(root, catalog);
  worker_->Drain();
  worker_->Flush();

  // Cross-reference table and trailer, written once every object is in place.
  const std::vector<uint64_t>& offsets = worker_->offsets;
  std::string xref = "xref\n0 " + std::to_string(next_) + "\n0000000000 65535 f \n";
  char line[48];
  for (uint32_t i = 1; i < next_; ++i) {
    const uint64_t at = i < offsets.size() ? offsets[i] : 0;
    if (!at) throw std::logic_error("PDF: object " + std::to_string(i) + " was never written");
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(at));
    xref += line;
  }
  const uint64_t xrefAt = worker_->Position();
  uint64_t id = Hash(0xcbf29ce484222325ULL,
                     std::span(reinterpret_cast<const uint8_t*>(date), std::strlen(date)));
  const std::string title = Utf8(options_.Title);
  id = Hash(id, std::span(reinterpret_cast<const uint8_t*>(title.data()), title.size()));
  id = Hash(id ^ xrefAt, std::span(reinterpret_cast<const uint8_t*>(&next_), sizeof next_));
  char idHex[40];
  std::snprintf(idHex, sizeof idHex, "%016llx%016llx", static_cast<unsigned long long>(id),
                static_cast<unsigned long long>(id * 0x9E3779B97F4A7C15ULL));
  xref += "trailer\n<< /Size " + std::to_string(next_) + " /Root " + Ref(root) + " /Info " +
          Ref(info) + " /ID [<" + idHex + "> <" + idHex + ">] >>\nstartxref\n" +
          std::to_string(xrefAt) + "\n%%EOF\n";
  TJob tail;
  tail.head = std::move(xref);
  Enqueue(std::move(tail));
  worker_->Drain();
  worker_->Stop();
}

// ---- sRGB profile ---------------------------------------------------------------------------

std::vector<uint8_t> SrgbIccProfile() {
  std::vector<uint8_t> p(128, 0);
  auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
  };
  auto u16 = [](std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
  };
  auto tag4 = [&](std::vector<uint8_t>& v, const char* t) { v.insert(v.end(), t, t + 4); };
  auto s15 = [&](std::vector<uint8_t>& v, double x) {
    u32(v, uint32_t(int32_t(std::lround(x * 65536.0))));
  };
  auto xyz = [&](double x, double y, double z) {
    std::vector<uint8_t> v;
    tag4(v, "XYZ ");
    u32(v, 0);
    s15(v, x);
    s15(v, y);
    s15(v, z);
    return v;
  };
  std::vector<uint8_t> curve;
  tag4(curve, "curv");
  u32(curve, 0);
  u32(curve, 1024);
  for (int i = 0; i < 1024; ++i) {
    const double c = i / 1023.0;
    const double l = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    u16(curve, uint16_t(std::lround(l * 65535.0)));
  }
  std::vector<uint8_t> desc;
  {
    const std::string text = "sRGB IEC61966-2.1";
    tag4(desc, "desc");
    u32(desc, 0);
    u32(desc, uint32_t(text.size() + 1));
    desc.insert(desc.end(), text.begin(), text.end());
    desc.push_back(0);
    u32(desc, 0);  // Unicode language and count
    u32(desc, 0);
    u16(desc, 0);  // ScriptCode code and count, 67 bytes of it
    desc.push_back(0);
    desc.insert(desc.end(), 67, 0);
  }
  std::vector<uint8_t> cprt;
  {
    const std::string text = "No copyright, use freely";
    tag4(cprt, "text");
    u32(cprt, 0);
    cprt.insert(cprt.end(), text.begin(), text.end());
    cprt.push_back(0);
  }
  // sRGB primaries adapted to D50 (the profile connection space's white).
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> tags = {
      {"desc", desc},
      {"cprt", cprt},
      {"wtpt", xyz(0.9642, 1.0, 0.8249)},
      {"rXYZ", xyz(0.4361, 0.2225, 0.0139)},
      {"gXYZ", xyz(0.3851, 0.7169, 0.0971)},
      {"bXYZ", xyz(0.1431, 0.0606, 0.7141)},
      {"rTRC", curve},
      {"gTRC", curve},
      {"bTRC", curve},
  };
  std::vector<uint8_t> table;
  u32(table, uint32_t(tags.size()));
  std::vector<uint8_t> data;
  size_t at = 128 + 4 + 12 * tags.size();
  for (const auto& [sig, body] : tags) {
    tag4(table, sig);
    u32(table, uint32_t(at + data.size()));
    u32(table, uint32_t(body.size()));
    data.insert(data.end(), body.begin(), body.end());
    while (data.size() % 4) data.push_back(0);
  }
  p.insert(p.end(), table.begin(), table.end());
  p.insert(p.end(), data.begin(), data.end());
  std::vector<uint8_t> h;
  u32(h, uint32_t(p.size()));
  u32(h, 0);                 // preferred CMM
  u32(h, 0x02100000);        // version 2.1
  tag4(h, "mntr");
  tag4(h, "RGB ");
  tag4(h, "XYZ ");
  for (int i = 0; i < 6; ++i) u16(h, 0);  // date
  tag4(h, "acsp");
  u32(h, 0);                 // platform
  u32(h, 0);                 // flags
  u32(h, 0);                 // manufacturer
  u32(h, 0);                 // model
  u32(h, 0);                 // attributes
  u32(h, 0);
  u32(h, 0);                 // rendering intent
  s15(h, 0.9642);            // illuminant D50
  s15(h, 1.0);
  s15(h, 0.8249);
  std::copy(h.begin(), h.end(), p.begin());
  return p;
}

}  // namespace vx::pdf
