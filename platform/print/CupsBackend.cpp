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

namespace vx {

namespace {

constexpr auto kDestsTtl = std::chrono::seconds(2);
constexpr auto kCapsTtl = std::chrono::seconds(30);

// The one limit on waiting for the print server: connecting, and every read or write after.
// libcups's own connections wait a minute per read, so nothing here lets libcups open one:
// every request goes over a TConnection.
constexpr int kAnswerWithinMs = 2000;
constexpr char kNoAnswer[] = "the print server does not answer";

// A connection to the configured server that gives up on any exchange after kAnswerWithinMs
// and remembers that it did.
class TConnection {
 public:
  // Null when there is no server, or it does not take the connection in time (`refused`
  // then tells the two apart).
  static std::unique_ptr<TConnection> Open(bool* refused = nullptr) {
    if (refused) *refused = false;
    const char* server = cupsServer();
    if (!server || !*server) return nullptr;
    if (server[0] == '/' && ::access(server, F_OK) != 0) return nullptr;  // no socket, no server
    http_t* h = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             kAnswerWithinMs, nullptr);
    if (!h) {
      if (refused) *refused = true;
      return nullptr;
    }
    std::unique_ptr<TConnection> c(new TConnection(h));
    httpSetTimeout(h, kAnswerWithinMs / 1000.0, &TConnection::GiveUp, c.get());
    return c;
  }
  ~TConnection() { httpClose(http_); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  http_t* get() const { return http_; }
  bool TimedOut() const { return timedOut_; }

 private:
  explicit TConnection(http_t* h) : http_(h) {}
  static int GiveUp(http_t*, void* self) {
    static_cast<TConnection*>(self)->timedOut_ = true;
    return 0;
  }
  http_t* http_;
  bool timedOut_ = false;
};

std::string PrinterUri(const std::string& queue) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/printers/%s", queue.c_str());
  return uri;
}

// Whether the server answers a request at all (CUPS-Get-Default, the cheapest there is).
bool Answers(TConnection& c) {
  if (c.TimedOut()) return false;
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  ipp_t* resp = cupsDoRequest(c.get(), req, "/");
  ippDelete(resp);
  return resp != nullptr && !c.TimedOut();
}

// Cancel-Job for a job of ours. true when the server answered (a job that is already gone
// counts as cancelled), false when it has to be tried again later.
bool CancelJob(TConnection& c, int id) {
  ipp_t* req = ippNewRequest(IPP_OP_CANCEL_JOB);
  std::string uri = "ipp://localhost/jobs/" + std::to_string(id);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* resp = cupsDoRequest(c.get(), req, "/jobs/");
  const bool answered = resp != nullptr && !c.TimedOut();
  ippDelete(resp);
  return answered;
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

// The queue's PPD straight from the server: cupsGetPPD2 may look the queue up again over a
// connection of its own.
bool CapsFromPpd(http_t* http, const std::string& queue, TDriverCaps& c) {
  char path[] = "/tmp/vxppd-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return false;
  std::string resource = "/printers/" + queue + ".ppd";
  http_status_t got = cupsGetFd(http, resource.c_str(), fd);
  ::close(fd);
  ppd_file_t* ppd = got == HTTP_STATUS_OK ? ppdOpenFile(path) : nullptr;
  ::unlink(path);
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
  // A destination made here rather than by cupsGetNamedDest, which falls back to a search
  // over libcups's own connection when the server is slow.
  std::string uri = PrinterUri(queue);
  cups_option_t uriOption{const_cast<char*>("printer-uri-supported"), uri.data()};
  cups_dest_t destination{const_cast<char*>(queue.c_str()), nullptr, 0, 1, &uriOption};
  cups_dest_t* dest = &destination;
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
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

namespace {

// Jobs that were created but could not be completed stay on the server until cancelled;
// those the server did not answer for are cancelled on the next connection that works.
void CancelLeftJobs(TConnection& c, std::vector<int>& ids) {
  for (auto it = ids.begin(); it != ids.end() && !c.TimedOut();)
    it = CancelJob(c, *it) ? ids.erase(it) : it + 1;
}

}  // namespace

const std::vector<TCupsBackend::TDest>& TCupsBackend::Dests() {
  if (destsValid_ && Clock::now() - destsTime_ < kDestsTtl) return dests_;
  dests_.clear();
  problem_.clear();
  destsValid_ = true;
  destsTime_ = Clock::now();
  bool refused = false;
  std::unique_ptr<TConnection> c = TConnection::Open(&refused);
  if (!c) {
    if (refused) problem_ = kNoAnswer;
    return dests_;
  }
  CancelLeftJobs(*c, leftJobs_);
  cups_dest_t* dests = nullptr;
  // cupsGetDests2 makes several requests and tries each again after a timeout, so a silent
  // server would hold it for several times the limit: one request of ours asks first.
  int n = Answers(*c) ? cupsGetDests2(c->get(), &dests) : 0;
  if (c->TimedOut()) problem_ = kNoAnswer;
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
  std::unique_ptr<TConnection> c = TConnection::Open();
  if (!c) {
    problem_ = kNoAnswer;
    return false;
  }
  TDriverCaps cc;
  cc.DriverName = u"CUPS";
  cc.PortName = FromUtf8(d->Queue);
  if (!CapsFromPpd(c->get(), d->Queue, cc) && !c->TimedOut()) CapsFromIpp(c->get(), d->Queue, cc);
  if (c->TimedOut()) {
    // Half-read capabilities would pass for the queue's own.
    problem_ = kNoAnswer;
    return false;
  }
  cc.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_SCALE | DM_COPIES | DM_DEFAULTSOURCE |
              DM_PRINTQUALITY | DM_YRESOLUTION | DM_COLOR | DM_COLLATE | DM_FORMNAME |
              (cc.DuplexCapable ? DM_DUPLEX : 0u) |
              (cc.CustomSizes ? (DM_PAPERLENGTH | DM_PAPERWIDTH) : 0u);
  caps_[String(printer)] = {cc, Clock::now()};
  caps = std::move(cc);
  return true;
}

namespace {

// The PPD option that selects the colour model: left at its default, a driver renders in
// colour whatever print-color-mode says.
constexpr char kColorModelKey[] = "ColorModel";

bool IsGrayChoice(const std::string& key) {
  const std::string k = Lower(key);
  for (const char* word : {"gray", "grey", "mono", "black"})
    if (k.find(word) != std::string::npos) return true;
  return false;
}

// The driver's choice of the kind asked for: its default when that is one, else the first.
std::string ChoiceOfKind(const TDriverOption& o, bool gray) {
  const TDriverOption::TChoice* pick = nullptr;
  for (const auto& ch : o.Choices)
    if (IsGrayChoice(ch.Key) == gray && (!pick || ch.Key == o.Default)) pick = &ch;
  return pick ? pick->Key : std::string();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> TCupsBackend::JobOptions(
    const TDriverCaps& caps, const TResolvedSettings& s) {
  std::vector<std::pair<std::string, std::string>> o;
  // Only what the user changed: an option sent at its default would override what the
  // queue derives from the standard attributes below.
  for (const TDriverOption& d : caps.Options) {
    auto it = s.Options.find(d.Key);
    std::string value = it == s.Options.end() ? std::string() : it->second;
    if (d.Key == kColorModelKey) {
      // The device mode's colour setting decides; the model only follows it.
      if (value.empty()) value = d.Default;
      if (IsGrayChoice(value) == s.Color) value = ChoiceOfKind(d, !s.Color);
      else if (s.Color && value == d.Default) continue;
    } else if (value.empty() || value == d.Default) {
      continue;
    }
    if (!value.empty()) o.emplace_back(d.Key, value);
  }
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

namespace {

// Create-Job over our connection (cupsCreateJob would look the queue up over its own);
// the job's id, or 0.
int CreateJob(TConnection& c, const std::string& queue, const std::string& title,
              const std::vector<std::pair<std::string, std::string>>& options) {
  cups_option_t* opts = nullptr;
  int n = 0;
  for (const auto& [k, v] : options) n = cupsAddOption(k.c_str(), v.c_str(), n, &opts);
  ipp_t* req = ippNewRequest(IPP_OP_CREATE_JOB);
  const std::string uri = PrinterUri(queue);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  if (!title.empty())
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
  cupsEncodeOptions2(req, n, opts, IPP_TAG_OPERATION);
  cupsEncodeOptions2(req, n, opts, IPP_TAG_JOB);
  cupsFreeOptions(n, opts);
  const std::string resource = "/printers/" + queue;
  ipp_t* resp = cupsDoRequest(c.get(), req, resource.c_str());
  int id = 0;
  if (resp && ippGetStatusCode(resp) <= IPP_STATUS_OK_CONFLICTING)
    if (ipp_attribute_t* a = ippFindAttribute(resp, "job-id", IPP_TAG_INTEGER)) id = ippGetInteger(a, 0);
  ippDelete(resp);
  return id;
}

}  // namespace

int TCupsBackend::Submit(const TPrintJob& job, const TDriverCaps& caps, const TResolvedSettings& s) {
  const TDest* d = FindDest(job.Printer);
  if (!d)
    throw EPrinterError("no CUPS queue named " + ToUtf8(job.Printer) +
                        (problem_.empty() ? std::string() : ": " + problem_));
  const std::string queue = d->Queue;
  std::ifstream in;
  if (!job.PdfPath.empty()) {
    in.open(job.PdfPath, std::ios::binary);
    if (!in) throw EPrinterError("cannot read the print job's file " + job.PdfPath);
  }
  std::unique_ptr<TConnection> c = TConnection::Open();
  if (!c) throw EPrinterError(kNoAnswer);
  CancelLeftJobs(*c, leftJobs_);
  const std::string title = ToUtf8(job.Title);
  const int id = c->TimedOut() ? 0 : CreateJob(*c, queue, title, JobOptions(caps, s));
  // The queue is named: it may have been removed since the program listed it.
  if (id <= 0)
    throw EPrinterError("CUPS refused the job for " + queue + ": " +
                        std::string(c->TimedOut() ? kNoAnswer : cupsLastErrorString()));

  // From here on a failure leaves a job on the server, which must not print a part of the
  // document nor wait there: it is cancelled.
  bool ok = cupsStartDocument(c->get(), queue.c_str(), id, title.c_str(), CUPS_FORMAT_PDF, 1) ==
            HTTP_STATUS_CONTINUE;
  if (ok && !job.PdfPath.empty()) {
    std::vector<char> buf(1 << 16);
    while (ok && in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      if (in.gcount() > 0)
        ok = cupsWriteRequestData(c->get(), buf.data(), static_cast<size_t>(in.gcount())) ==
             HTTP_STATUS_CONTINUE;
    }
    ok = ok && !in.bad();
  } else if (ok && !job.PdfData.empty()) {
    ok = cupsWriteRequestData(c->get(), reinterpret_cast<const char*>(job.PdfData.data()),
                              job.PdfData.size()) == HTTP_STATUS_CONTINUE;
  }
  if (ok) ok = cupsFinishDocument(c->get(), queue.c_str()) <= IPP_STATUS_OK_CONFLICTING;
  if (ok && !c->TimedOut()) return id;

  const std::string why = c->TimedOut() ? kNoAnswer : cupsLastErrorString();
  const bool timedOut = c->TimedOut();
  c.reset();
  // A server that just timed out would only make the cancel wait as long again.
  std::unique_ptr<TConnection> again = timedOut ? nullptr : TConnection::Open();
  const bool cancelled = again && CancelJob(*again, id);
  if (!cancelled) leftJobs_.push_back(id);
  throw EPrinterError("the job could not be handed over (job " + std::to_string(id) +
                      (cancelled ? " cancelled" : " is cancelled once the server answers") +
                      "): " + why);
}

}  // namespace vx

#pragma GCC diagnostic pop
