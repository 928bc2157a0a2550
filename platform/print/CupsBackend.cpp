#include "platform/print/CupsBackend.h"

// The PPD interface is deprecated in libcups but remains the only way to read a classic
// driver's sizes, slots and options.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <unistd.h>
#include "platform/core/Exceptions.h"
#include "platform/print/StandardPapers.h"

namespace {

constexpr auto kDestsTtl = std::chrono::seconds(2);
constexpr auto kCapsTtl = std::chrono::seconds(30);

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

// A connection to the configured server, or null when it does not answer quickly.
Http Connect() {
  const char* server = cupsServer();
  if (!server || !*server) return nullptr;
  if (server[0] == '/' && ::access(server, F_OK) != 0) return nullptr;  // no socket, no server
  http_t* h = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 1000, nullptr);
  if (h) httpSetTimeout(h, 10.0, nullptr, nullptr);
  return Http(h);
}

int Tenths(double points) { return static_cast<int>(std::lround(points * 254.0 / 72.0)); }

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

uint16_t StandardBinNumber(const std::string& key) {
  std::string k = Lower(key);
  if (k == "auto" || k == "autoselect" || k == "default" || k == "auto-select") return DMBIN_AUTO;
  if (k == "upper" || k == "top" || k == "tray1" || k == "tray-1" || k == "main") return DMBIN_UPPER;
  if (k == "lower" || k == "bottom" || k == "tray2" || k == "tray-2") return DMBIN_LOWER;
  if (k == "middle" || k == "tray3" || k == "tray-3") return DMBIN_MIDDLE;
  if (k == "manual" || k == "manualfeed" || k == "by-pass-tray" || k == "bypass") return DMBIN_MANUAL;
  if (k == "envelope") return DMBIN_ENVELOPE;
  if (k == "largecapacity" || k == "large-capacity") return DMBIN_LARGECAPACITY;
  if (k == "formsource") return DMBIN_FORMSOURCE;
  return 0;
}

// Numbers papers and sources: standard numbers once each, the rest counted up from `first`.
class TNumbering {
 public:
  explicit TNumbering(uint16_t first) : next_(first) {}
  uint16_t Take(uint16_t standard) {
    if (standard && used_.insert(standard).second) return standard;
    while (used_.count(next_)) ++next_;
    used_.insert(next_);
    return next_++;
  }

 private:
  std::set<uint16_t> used_;
  uint16_t next_;
};

bool ParseResolution(const char* key, TResolution& r) {
  int x = 0, y = 0;
  if (std::sscanf(key, "%dx%ddpi", &x, &y) == 2 && x > 0 && y > 0) r = {x, y, key};
  else if (std::sscanf(key, "%ddpi", &x) == 1 && x > 0) r = {x, x, key};
  else return false;
  return true;
}

void AddPaper(TDriverCaps& c, TNumbering& numbers, const std::string& key, String name, int w,
              int h, int l, int t, int r, int b) {
  const TStandardPaper* std = StandardPaperByKeyword(key);
  if (!std) std = StandardPaperBySize(w, h);
  TPaper p;
  p.Number = numbers.Take(std ? std->Number : 0);
  p.Name = name.empty() ? FromUtf8(key) : std::move(name);
  p.Width = w;
  p.Height = h;
  p.MarginLeft = std::max(0, l);
  p.MarginTop = std::max(0, t);
  p.MarginRight = std::max(0, r);
  p.MarginBottom = std::max(0, b);
  p.Key = key;
  c.Papers.push_back(std::move(p));
}

void AddBin(TDriverCaps& c, TNumbering& numbers, const std::string& key, String name) {
  c.Bins.push_back({numbers.Take(StandardBinNumber(key)), std::move(name), key});
}

bool CapsFromPpd(http_t* http, const std::string& queue, TDriverCaps& c) {
  const char* file = cupsGetPPD2(http, queue.c_str());
  if (!file) return false;
  std::string path = file;
  ppd_file_t* ppd = ppdOpenFile(path.c_str());
  ::unlink(path.c_str());
  if (!ppd) return false;
  ppdMarkDefaults(ppd);
  ppdLocalize(ppd);

  if (ppd->nickname) c.DriverName = FromUtf8(ppd->nickname);
  ppd_option_t* pageSize = ppdFindOption(ppd, "PageSize");
  TNumbering paperNumbers(DMPAPER_FIRST_DRIVER);
  for (int i = 0; i < ppd->num_sizes; ++i) {
    const ppd_size_t& s = ppd->sizes[i];
    if (std::strcmp(s.name, "Custom") == 0) continue;
    String label;
    if (pageSize)
      if (ppd_choice_t* ch = ppdFindChoice(pageSize, s.name)) label = FromUtf8(ch->text);
    AddPaper(c, paperNumbers, s.name, label, Tenths(s.width), Tenths(s.length), Tenths(s.left),
             Tenths(s.length - s.top), Tenths(s.width - s.right), Tenths(s.bottom));
  }
  if (ppd_choice_t* def = ppdFindMarkedChoice(ppd, "PageSize"))
    for (const auto& p : c.Papers)
      if (p.Key == def->choice) c.DefaultPaper = p.Number;

  TNumbering binNumbers(DMBIN_FIRST_DRIVER);
  if (ppd_option_t* slot = ppdFindOption(ppd, "InputSlot")) {
    for (int i = 0; i < slot->num_choices; ++i)
      AddBin(c, binNumbers, slot->choices[i].choice, FromUtf8(slot->choices[i].text));
    if (ppd_choice_t* def = ppdFindMarkedChoice(ppd, "InputSlot"))
      for (const auto& b : c.Bins)
        if (b.Key == def->choice) c.DefaultBin = b.Number;
  }

  if (ppd_option_t* res = ppdFindOption(ppd, "Resolution")) {
    ppd_choice_t* def = ppdFindMarkedChoice(ppd, "Resolution");
    for (int i = 0; i < res->num_choices; ++i) {
      TResolution r;
      if (!ParseResolution(res->choices[i].choice, r)) continue;
      if (def && std::strcmp(def->choice, res->choices[i].choice) == 0)
        c.Resolutions.insert(c.Resolutions.begin(), r);
      else
        c.Resolutions.push_back(r);
    }
  }
  if (c.Resolutions.empty()) {
    TResolution r{300, 300, {}};
    if (ppd_attr_t* a = ppdFindAttr(ppd, "DefaultResolution", nullptr); a && a->value)
      if (ParseResolution(a->value, r)) r.Key.clear();  // not a choosable option
    c.Resolutions.push_back(r);
  }

  if (ppd_option_t* dup = ppdFindOption(ppd, "Duplex"))
    c.DuplexCapable = ppdFindChoice(dup, "DuplexNoTumble") || ppdFindChoice(dup, "DuplexTumble");
  c.ColorCapable = ppd->color_device != 0;
  c.DefaultColor = c.ColorCapable;
  c.CustomSizes = ppd->variable_sizes != 0;
  if (c.CustomSizes) {
    c.MinCustom = std::max(Tenths(ppd->custom_min[0]), Tenths(ppd->custom_min[1]));
    c.MaxCustomWidth = Tenths(ppd->custom_max[0]);
    c.MaxCustomHeight = Tenths(ppd->custom_max[1]);
    c.CustomMargin = Tenths(*std::max_element(ppd->custom_margins, ppd->custom_margins + 4));
  }

  static const std::set<std::string> kMapped = {"PageSize", "PageRegion", "InputSlot",
                                                "Resolution", "Duplex", "Collate", "ManualFeed"};
  for (int g = 0; g < ppd->num_groups; ++g) {
    const ppd_group_t& grp = ppd->groups[g];
    for (int o = 0; o < grp.num_options; ++o) {
      const ppd_option_t& opt = grp.options[o];
      if (kMapped.count(opt.keyword) || opt.ui == PPD_UI_PICKMANY) continue;
      TDriverOption d;
      d.Key = opt.keyword;
      d.Label = FromUtf8(opt.text[0] ? opt.text : opt.keyword);
      for (int i = 0; i < opt.num_choices; ++i)
        d.Choices.push_back({opt.choices[i].choice, FromUtf8(opt.choices[i].text)});
      d.Default = opt.defchoice;
      c.Options.push_back(std::move(d));
    }
  }
  ppdClose(ppd);
  return true;
}

bool IppHas(http_t* http, cups_dest_t* dest, cups_dinfo_t* info, const char* attr, const char* value) {
  ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, attr);
  for (int i = 0; a && i < ippGetCount(a); ++i)
    if (const char* v = ippGetString(a, i, nullptr); v && std::strcmp(v, value) == 0) return true;
  return false;
}

void CapsFromIpp(http_t* http, const std::string& queue, TDriverCaps& c) {
  cups_dest_t* dest = cupsGetNamedDest(http, queue.c_str(), nullptr);
  cups_dinfo_t* info = dest ? cupsCopyDestInfo(http, dest) : nullptr;
  TNumbering paperNumbers(DMPAPER_FIRST_DRIVER);
  if (info) {
    int n = cupsGetDestMediaCount(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
    std::set<std::string> seen;
    for (int i = 0; i < n; ++i) {
      cups_size_t s;
      if (!cupsGetDestMediaByIndex(http, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &s)) continue;
      if (!seen.insert(s.media).second || s.width <= 0 || s.length <= 0) continue;
      pwg_media_t* pwg = pwgMediaForPWG(s.media);
      std::string label = pwg && pwg->ppd ? pwg->ppd : s.media;
      AddPaper(c, paperNumbers, s.media, FromUtf8(label), s.width / 10, s.length / 10,
               s.left / 10, s.top / 10, s.right / 10, s.bottom / 10);
    }
    cups_size_t def;
    if (cupsGetDestMediaDefault(http, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &def))
      for (const auto& p : c.Papers)
        if (p.Key == def.media) c.DefaultPaper = p.Number;
    TNumbering binNumbers(DMBIN_FIRST_DRIVER);
    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, "media-source"))
      for (int i = 0; i < ippGetCount(a); ++i)
        if (const char* v = ippGetString(a, i, nullptr))
          AddBin(c, binNumbers, v, StandardBinNumber(v) == DMBIN_AUTO ? String(u"自動選択") : FromUtf8(v));
    if (ipp_attribute_t* a = cupsFindDestSupported(http, dest, info, "printer-resolution"))
      for (int i = 0; i < ippGetCount(a); ++i) {
        int y = 0;
        ipp_res_t units;
        int x = ippGetResolution(a, i, &y, &units);
        if (units == IPP_RES_PER_CM) x = x * 254 / 100, y = y * 254 / 100;
        if (x > 0 && y > 0) c.Resolutions.push_back({x, y, std::to_string(x) + "x" + std::to_string(y) + "dpi"});
      }
    c.DuplexCapable = IppHas(http, dest, info, "sides", "two-sided-long-edge");
    c.ColorCapable = IppHas(http, dest, info, "print-color-mode", "color");
    c.DefaultColor = c.ColorCapable;
    cupsFreeDestInfo(info);
  }
  if (dest) cupsFreeDests(1, dest);
  // A raw queue tells nothing about its media: offer the standard sheets at 600 dpi.
  if (c.Papers.empty())
    for (uint16_t n : {9, 8, 11, 12, 13, 1, 5, 43}) {
      const TStandardPaper* s = StandardPaperByNumber(n);
      AddPaper(c, paperNumbers, s->PwgName, s->Label, s->Width, s->Height, 0, 0, 0, 0);
    }
  if (c.Bins.empty()) c.Bins.push_back({DMBIN_AUTO, u"自動選択", ""});
  if (c.Resolutions.empty()) c.Resolutions.push_back({600, 600, {}});
}

std::string Mm(int tenths) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", tenths / 10.0);
  return buf;
}

}  // namespace

TCupsBackend::TCupsBackend() = default;
TCupsBackend::~TCupsBackend() = default;

const std::vector<TCupsBackend::TDest>& TCupsBackend::Dests() {
  if (destsValid_ && Clock::now() - destsTime_ < kDestsTtl) return dests_;
  dests_.clear();
  destsValid_ = true;
  destsTime_ = Clock::now();
  Http http = Connect();
  if (!http) return dests_;
  cups_dest_t* dests = nullptr;
  int n = cupsGetDests2(http.get(), &dests);
  for (int i = 0; i < n; ++i) {
    TDest d;
    d.Queue = dests[i].name;
    std::string name = d.Queue;
    if (dests[i].instance) name += std::string("/") + dests[i].instance;
    d.Name = FromUtf8(name);
    d.IsDefault = dests[i].is_default != 0;
    dests_.push_back(std::move(d));
  }
  cupsFreeDests(n, dests);
  return dests_;
}

const TCupsBackend::TDest* TCupsBackend::FindDest(StringView name) {
  for (const auto& d : Dests())
    if (d.Name == name) return &d;
  return nullptr;
}

std::vector<TPrinterEntry> TCupsBackend::Printers() {
  std::vector<TPrinterEntry> out;
  for (const auto& d : Dests())
    out.push_back({d.Name, {}, PRINTER_ATTRIBUTE_LOCAL | (d.IsDefault ? PRINTER_ATTRIBUTE_DEFAULT : 0u)});
  return out;
}

String TCupsBackend::DefaultPrinter() {
  for (const auto& d : Dests())
    if (d.IsDefault) return d.Name;
  return {};
}

bool TCupsBackend::Caps(StringView printer, TDriverCaps& caps) {
  auto it = caps_.find(String(printer));
  if (it != caps_.end() && Clock::now() - it->second.second < kCapsTtl) {
    caps = it->second.first;
    return true;
  }
  const TDest* d = FindDest(printer);
  if (!d) return false;
  Http http = Connect();
  if (!http) return false;
  TDriverCaps c;
  c.DriverName = u"CUPS";
  c.PortName = FromUtf8(d->Queue);
  if (!CapsFromPpd(http.get(), d->Queue, c)) CapsFromIpp(http.get(), d->Queue, c);
  c.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
             DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR | DM_COLLATE | DM_FORMNAME |
             (c.DuplexCapable ? DM_DUPLEX : 0u) |
             (c.CustomSizes ? (DM_PAPERLENGTH | DM_PAPERWIDTH) : 0u);
  caps_[String(printer)] = {c, Clock::now()};
  caps = std::move(c);
  return true;
}

std::vector<std::pair<std::string, std::string>> TCupsBackend::JobOptions(
    const TDriverCaps& caps, const TResolvedSettings& s) {
  std::vector<std::pair<std::string, std::string>> o;
  for (const auto& [k, v] : s.Options)
    if (!v.empty() && k.rfind("vx.", 0) != 0 &&
        std::any_of(caps.Options.begin(), caps.Options.end(), [&](const TDriverOption& d) { return d.Key == k; }))
      o.emplace_back(k, v);
  if (!s.Paper.Key.empty()) o.emplace_back("media", s.Paper.Key);
  else if (s.Paper.Width > 0 && s.Paper.Height > 0)
    o.emplace_back("media", "Custom." + Mm(s.Paper.Width) + "x" + Mm(s.Paper.Height) + "mm");
  if (!s.Bin.Key.empty()) {
    o.emplace_back("InputSlot", s.Bin.Key);
    o.emplace_back("media-source", s.Bin.Key);
  }
  if (!s.Resolution.Key.empty()) o.emplace_back("Resolution", s.Resolution.Key);
  o.emplace_back("copies", std::to_string(s.Copies));
  o.emplace_back("multiple-document-handling", s.Collate ? "separate-documents-collated-copies"
                                                         : "separate-documents-uncollated-copies");
  o.emplace_back("Collate", s.Collate ? "True" : "False");
  o.emplace_back("sides", s.Duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                          : s.Duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                         : "one-sided");
  o.emplace_back("print-color-mode", s.Color ? "color" : "monochrome");
  return o;
}

int TCupsBackend::Submit(const TPrintJob& job, const TDriverCaps& caps, const TResolvedSettings& s) {
  const TDest* d = FindDest(job.Printer);
  if (!d) throw EPrinterError("no CUPS queue named " + ToUtf8(job.Printer));
  std::string queue = d->Queue;
  Http http = Connect();
  if (!http) throw EPrinterError("the print server does not answer");
  cups_option_t* options = nullptr;
  int n = 0;
  for (const auto& [k, v] : JobOptions(caps, s)) n = cupsAddOption(k.c_str(), v.c_str(), n, &options);
  std::string title = ToUtf8(job.Title);
  int id = cupsCreateJob(http.get(), queue.c_str(), title.c_str(), n, options);
  cupsFreeOptions(n, options);
  if (id <= 0) throw EPrinterError(std::string("CUPS refused the job: ") + cupsLastErrorString());
  if (cupsStartDocument(http.get(), queue.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    const std::string why = cupsLastErrorString();
    cupsCancelJob2(http.get(), queue.c_str(), id, 0);  // no empty job left on the server
    throw EPrinterError("cannot send the job: " + why);
  }
  bool ok = true;
  if (!job.PdfPath.empty()) {
    std::ifstream in(job.PdfPath, std::ios::binary);
    ok = static_cast<bool>(in);
    std::vector<char> buf(1 << 16);
    while (ok && in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      if (in.gcount() > 0)
        ok = cupsWriteRequestData(http.get(), buf.data(), static_cast<size_t>(in.gcount())) ==
             HTTP_STATUS_CONTINUE;
    }
  } else if (!job.PdfData.empty()) {
    ok = cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(job.PdfData.data()),
                              job.PdfData.size()) == HTTP_STATUS_CONTINUE;
  }
  ipp_status_t st = cupsFinishDocument(http.get(), queue.c_str());
  if (!ok || st > IPP_STATUS_OK_CONFLICTING) {
    cupsCancelJob2(http.get(), queue.c_str(), id, 0);
    throw EPrinterError(std::string("the job could not be handed over: ") + cupsLastErrorString());
  }
  return id;
}

#pragma GCC diagnostic pop
