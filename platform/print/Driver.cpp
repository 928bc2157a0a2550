/*
 * Turns a queue's capabilities into a default device-mode image, validates an incoming image
 * against them, and derives page metrics from the result. ResolveDevMode starts from Defaults,
 * overlays the private part's remembered choices with ApplyPrivate, then lets the flagged public
 * fields override them in ApplyPublic. EncodeDevMode writes those settings back as the standard
 * part plus a private key/value part placed right after it, so the next resolve finds the same
 * choices. MergeDevMode chains resolve and encode, and ComputePageMetrics converts the sheet from
 * tenths of a millimetre to dots.
 */
#include "platform/print/Driver.h"

#include <algorithm>
#include <cmath>

namespace vx {

// Keys of the private part that mirror the public fields, so that a refused value falls back
// to the last validated one instead of the driver's default.
namespace {
const char* const kPaperKey = "vx.paper";
const char* const kCustomKey = "vx.custom";  // "WxH" in 0.1 mm
const char* const kBinKey = "vx.bin";
const char* const kResKey = "vx.res";        // "XxY"
}  // namespace

// Returns the first paper with that number in list order, or nullptr when none matches.
const TPaper* TDriverCaps::PaperByNumber(int number) const {
  for (const auto& p : Papers)
    if (p.Number == number) return &p;
  return nullptr;
}

const TBin* TDriverCaps::BinByNumber(int number) const {
  for (const auto& b : Bins)
    if (b.Number == number) return &b;
  return nullptr;
}

namespace {

// When DefaultPaper or DefaultBin is not listed, the first listed entry is used instead; with an
// empty list the field keeps its default-constructed value (bin number 0). With no resolutions the
// result is 300 x 300 dpi with an empty key.
TResolvedSettings Defaults(const TDriverCaps& caps) {
  TResolvedSettings s;
  const TPaper* p = caps.PaperByNumber(caps.DefaultPaper);
  if (!p && !caps.Papers.empty()) p = &caps.Papers.front();
  if (p) s.Paper = *p;
  const TBin* b = caps.BinByNumber(caps.DefaultBin);
  if (!b && !caps.Bins.empty()) b = &caps.Bins.front();
  if (b) s.Bin = *b;
  s.Resolution = caps.Resolutions.empty() ? TResolution{300, 300, {}} : caps.Resolutions.front();
  // A driver that cannot print colour starts in monochrome whatever DefaultColor says.
  s.Color = caps.ColorCapable && caps.DefaultColor;
  for (const auto& o : caps.Options) s.Options[o.Key] = o.Default;
  return s;
}

// Both sides must lie within the limits, and CustomSizes must be on; all values are in tenths of a
// millimetre.
bool CustomSizeOk(const TDriverCaps& caps, int w, int h) {
  return caps.CustomSizes && w >= caps.MinCustom && h >= caps.MinCustom &&
         w <= caps.MaxCustomWidth && h <= caps.MaxCustomHeight;
}

// Builds a fresh user paper, so Key stays empty and every margin is the same CustomMargin.
void SetCustom(const TDriverCaps& caps, TResolvedSettings& s, int w, int h, String name) {
  s.Paper = TPaper{};
  s.Paper.Number = DMPAPER_USER;
  s.Paper.Name = std::move(name);
  s.Paper.Width = w;
  s.Paper.Height = h;
  s.Paper.MarginLeft = s.Paper.MarginTop = s.Paper.MarginRight = s.Paper.MarginBottom =
      caps.CustomMargin;
}

// A y of zero or less matches any Y for that X, and the first match in caps order wins: with
// 600x600 and 600x1200 listed, (600, 0) gives 600x600.
const TResolution* FindResolution(const TDriverCaps& caps, int x, int y) {
  for (const auto& r : caps.Resolutions)
    if (r.X == x && (y <= 0 || r.Y == y)) return &r;
  return nullptr;
}

// Splits at the first 'x', so "600x1200" yields 600 and 1200; an empty or non-numeric side makes
// stoi throw and the pair is refused.
bool ParsePair(const std::string& s, int& a, int& b) {
  size_t x = s.find('x');
  if (x == std::string::npos) return false;
  try {
    a = std::stoi(s.substr(0, x));
    b = std::stoi(s.substr(x + 1));
  } catch (...) {
    return false;
  }
  return true;
}

// The last validated choices that the private part remembers.
void ApplyPrivate(const TDriverCaps& caps, const TDriverPrivate& priv, TResolvedSettings& s) {
  // Only options the driver declares are read, and a stored value is taken only when it equals one
  // of that option's choices; anything else keeps the driver default.
  for (const auto& o : caps.Options) {
    auto it = priv.Options.find(o.Key);
    if (it == priv.Options.end()) continue;
    for (const auto& c : o.Choices)
      if (c.Key == it->second) s.Options[o.Key] = c.Key;
  }
  auto get = [&](const char* k) -> const std::string* {
    auto it = priv.Options.find(k);
    return it == priv.Options.end() ? nullptr : &it->second;
  };
  int a = 0, b = 0;
  // A stored number that does not parse throws inside the try and is ignored, leaving the default
  // paper.
  if (const std::string* v = get(kPaperKey)) {
    try {
      int n = std::stoi(*v);
      if (const TPaper* p = caps.PaperByNumber(n)) {
        s.Paper = *p;
      } else if (n == DMPAPER_USER) {
        const std::string* c = get(kCustomKey);
        if (c && ParsePair(*c, a, b) && CustomSizeOk(caps, a, b)) SetCustom(caps, s, a, b, {});
      }
    } catch (...) {
    }
  }
  if (const std::string* v = get(kBinKey)) {
    try {
      if (const TBin* bin = caps.BinByNumber(std::stoi(*v))) s.Bin = *bin;
    } catch (...) {
    }
  }
  // A stored resolution the driver no longer lists is ignored.
  if (const std::string* v = get(kResKey); v && ParsePair(*v, a, b))
    if (const TResolution* r = FindResolution(caps, a, b)) s.Resolution = *r;
}

// The flagged and declared public fields of the input, each validated on its own.
void ApplyPublic(const TDriverCaps& caps, const TDevModeView& in, TResolvedSettings& s) {
  // A field is honoured only when the input flags it and the driver declares it.
  const uint32_t f = in.Fields() & caps.Fields;
  if (f & DM_ORIENTATION) {
    if (in.Orientation() == DMORIENT_PORTRAIT) s.Landscape = false;
    if (in.Orientation() == DMORIENT_LANDSCAPE) s.Landscape = true;
  }
  bool paperTaken = false;
  if (f & DM_PAPERSIZE) {
    int n = in.PaperSize();
    if (const TPaper* p = caps.PaperByNumber(n)) {
      s.Paper = *p;
      paperTaken = true;
    } else if (n == DMPAPER_USER && (f & DM_PAPERWIDTH) && (f & DM_PAPERLENGTH) &&
               CustomSizeOk(caps, in.PaperWidth(), in.PaperLength())) {
      SetCustom(caps, s, in.PaperWidth(), in.PaperLength(),
                (f & DM_FORMNAME) ? in.FormName() : String());
      paperTaken = true;
    }
  }
  // A form name selects a paper only when the input does not flag a paper number; it is compared
  // with each paper name cut to the room the form-name field has, and the first match wins.
  if (!paperTaken && (f & DM_FORMNAME) && !(f & DM_PAPERSIZE)) {
    String name = in.FormName();
    for (const auto& p : caps.Papers)
      if (!name.empty() && p.Name.substr(0, devmode::kNameChars - 1) == name) {
        s.Paper = p;
        break;
      }
  }
  if (f & DM_SCALE) s.Scale = std::clamp<int>(in.Scale(), 10, 400);
  // A MaxCopies below 1 still allows one copy.
  if (f & DM_COPIES) s.Copies = std::clamp<int>(in.Copies(), 1, std::max(1, caps.MaxCopies));
  if (f & DM_DEFAULTSOURCE)
    if (const TBin* b = caps.BinByNumber(in.DefaultSource())) s.Bin = *b;
  if (f & DM_PRINTQUALITY) {
    int q = in.PrintQuality();
    // A positive quality is a dpi value: the exact X and Y are tried first, then any entry with
    // that X.
    if (q > 0) {
      int y = (f & DM_YRESOLUTION) ? in.YResolution() : 0;
      if (const TResolution* r = FindResolution(caps, q, y)) s.Resolution = *r;
      else if (const TResolution* r2 = FindResolution(caps, q, 0)) s.Resolution = *r2;
    } else if (q >= DMRES_HIGH && q <= DMRES_DRAFT && !caps.Resolutions.empty()) {
      // Draft picks the lowest resolution, high the highest.
      auto byDots = caps.Resolutions;
      std::sort(byDots.begin(), byDots.end(),
                [](const TResolution& a, const TResolution& b) { return a.X * a.Y < b.X * b.Y; });
      // With the standard values (draft -1, high -4) and four resolutions sorted by dots, draft
      // gives index 0, medium (-3) gives 2*3/3 = 2, and high gives 3, the highest.
      size_t i = static_cast<size_t>((-q - 1) * (byDots.size() - 1) / 3);
      s.Resolution = byDots[i];
    }
  }
  if (f & DM_COLOR) {
    if (in.Color() == DMCOLOR_MONOCHROME) s.Color = false;
    // A colour request on a mono-only driver is ignored and the base value stays.
    if (in.Color() == DMCOLOR_COLOR && caps.ColorCapable) s.Color = true;
  }
  if (f & DM_DUPLEX) {
    int d = in.Duplex();
    if (d == DMDUP_SIMPLEX || ((d == DMDUP_VERTICAL || d == DMDUP_HORIZONTAL) && caps.DuplexCapable))
      s.Duplex = d;
  }
  if (f & DM_COLLATE) {
    if (in.Collate() == DMCOLLATE_FALSE) s.Collate = false;
    if (in.Collate() == DMCOLLATE_TRUE) s.Collate = true;
  }
}

}  // namespace

std::vector<uint8_t> EncodeDevMode(StringView printer, const TDriverCaps& caps,
                                   const TResolvedSettings& s) {
  std::vector<uint8_t> img = NewDevModeImage(printer, caps.DriverVersion);
  TDevModeEdit e(img);
  uint32_t fields = caps.Fields;
  e.SetFields(fields);
  e.SetOrientation(s.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
  e.SetPaperSize(static_cast<int16_t>(s.Paper.Number));
  e.SetPaperLength(static_cast<int16_t>(s.Paper.Height));
  e.SetPaperWidth(static_cast<int16_t>(s.Paper.Width));
  e.SetScale(static_cast<int16_t>(s.Scale));
  e.SetCopies(static_cast<int16_t>(s.Copies));
  e.SetDefaultSource(static_cast<int16_t>(s.Bin.Number));
  e.SetPrintQuality(static_cast<int16_t>(s.Resolution.X));
  e.SetYResolution(static_cast<int16_t>(s.Resolution.Y));
  e.SetColor(s.Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME);
  e.SetDuplex(static_cast<int16_t>(s.Duplex));
  e.SetCollate(s.Collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE);
  e.SetFormName(s.Paper.Name);
  // Fields the driver does not declare read as zero, as an image from such a driver would.
  struct { uint32_t bit; size_t off; } undeclared[] = {
      {DM_ORIENTATION, devmode::kOrientation}, {DM_PAPERSIZE, devmode::kPaperSize},
      {DM_PAPERLENGTH, devmode::kPaperLength}, {DM_PAPERWIDTH, devmode::kPaperWidth},
      {DM_SCALE, devmode::kScale},             {DM_COPIES, devmode::kCopies},
      {DM_DEFAULTSOURCE, devmode::kDefaultSource}, {DM_PRINTQUALITY, devmode::kPrintQuality},
      {DM_COLOR, devmode::kColor},             {DM_DUPLEX, devmode::kDuplex},
      {DM_YRESOLUTION, devmode::kYResolution}, {DM_COLLATE, devmode::kCollate}};
  // Runs after every setter so that the zeroing is not overwritten.
  for (const auto& u : undeclared)
    if (!(fields & u.bit)) e.SetU16(u.off, 0);
  if (!(fields & DM_FORMNAME)) e.SetFormName(u"");

  TDriverPrivate priv;
  priv.Options = s.Options;
  // Paper and resolution are remembered alongside the option choices so that ApplyPrivate can
  // restore them later.
  priv.Options[kPaperKey] = std::to_string(s.Paper.Number);
  if (s.Paper.Number == DMPAPER_USER)
    priv.Options[kCustomKey] = std::to_string(s.Paper.Width) + "x" + std::to_string(s.Paper.Height);
  // Bin number 0 means no source, so no key is stored and a later resolve keeps the driver's
  // default bin.
  if (s.Bin.Number) priv.Options[kBinKey] = std::to_string(s.Bin.Number);
  priv.Options[kResKey] = std::to_string(s.Resolution.X) + "x" + std::to_string(s.Resolution.Y);
  std::vector<uint8_t> p = priv.Encode();
  // The private part goes straight after the standard part, where ResolveDevMode reads it back at
  // DmSize.
  std::copy(p.begin(), p.end(), img.begin() + devmode::kStandardSize);
  return img;
}

std::vector<uint8_t> DriverDefaultDevMode(StringView printer, const TDriverCaps& caps) {
  return EncodeDevMode(printer, caps, Defaults(caps));
}

TResolvedSettings ResolveDevMode(const TDriverCaps& caps, const uint8_t* image, size_t size) {
  TResolvedSettings s = Defaults(caps);
  TDevModeView in(image, size);
  if (!in.Valid()) return s;
  // The private part is applied first so that the public fields flagged in the same image override
  // it.
  if (in.DriverExtra() > 0)
    if (auto priv = TDriverPrivate::Decode(image + in.DmSize(), in.DriverExtra()))
      ApplyPrivate(caps, *priv, s);
  ApplyPublic(caps, in, s);
  return s;
}

bool MergeDevMode(StringView printer, const TDriverCaps& caps, const uint8_t* in, size_t inSize,
                  std::vector<uint8_t>& out, std::string* error) {
  TDevModeView view(in, inSize);
  // A non-empty Problem refuses the image and leaves out untouched.
  if (std::string problem = view.Problem(); !problem.empty()) {
    if (error) *error = problem;
    return false;
  }
  out = EncodeDevMode(printer, caps, ResolveDevMode(caps, in, inSize));
  return true;
}

TPageMetrics ComputePageMetrics(const TDriverCaps& caps, const TResolvedSettings& s) {
  TPageMetrics m;
  // The floor of 1 dpi keeps the dot conversions from collapsing to zero.
  const int xr = std::max(1, s.Resolution.X), yr = std::max(1, s.Resolution.Y);
  // Portrait sheet in tenths of a millimetre; landscape turns it a quarter to the left, so
  // the portrait's left strip becomes the bottom one and its top strip the left one.
  int w = s.Paper.Width, h = s.Paper.Height;
  int ml = s.Paper.MarginLeft, mt = s.Paper.MarginTop, mr = s.Paper.MarginRight,
      mb = s.Paper.MarginBottom;
  if (s.Landscape) {
    std::swap(w, h);
    int l = mt, t = mr, r = mb, b = ml;
    ml = l, mt = t, mr = r, mb = b;
  }
  // For example, A4's 2100 tenths at 600 dpi give 2100*600/254 = 4960.6, rounded to 4961 dots.
  auto dotsX = [&](int tenths) { return static_cast<int>(std::lround(tenths * xr / 254.0)); };
  auto dotsY = [&](int tenths) { return static_cast<int>(std::lround(tenths * yr / 254.0)); };
  m.LogPixelsX = xr;
  m.LogPixelsY = yr;
  m.PhysicalWidth = dotsX(w);
  m.PhysicalHeight = dotsY(h);
  m.PhysicalOffsetX = dotsX(ml);
  m.PhysicalOffsetY = dotsY(mt);
  // Margins wider than the sheet give a printable size of 0, never a negative one.
  m.HorzRes = std::max(0, m.PhysicalWidth - m.PhysicalOffsetX - dotsX(mr));
  m.VertRes = std::max(0, m.PhysicalHeight - m.PhysicalOffsetY - dotsY(mb));
  m.BitsPixel = s.Color ? caps.BitsPerPixelColor : caps.BitsPerPixelMono;
  m.Planes = caps.Planes;
  return m;
}

}  // namespace vx
