// vxrender: runs a list report without a window and writes its pages (and its rows).
//
//   vxrender --demo NAME [options]      the report of a demonstration program (Quorvik,
//                                       Tessivar, Drabbet, Munzel, in any case), run as its
//                                       button runs it
//   vxrender --form FILE [options]      the list report of any stored form (binary or text)
//                                       with its query; --report NAME picks one of several
//   vxrender --help                     what every option does
//
// The options are listed in kHelp below. Each may be given once. It prints the page count and
// the time taken; on a terminal it shows the pages as they are drawn, printed and written.
// --help ends with status 0, bad arguments with status 2; a missing form, alias or table, an
// SQL error, a report that draws no page or a file that cannot be written with a message and
// status 1.
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "DrabbetUnit.h"
#include "MunzelUnit.h"
#include "QuorvikUnit.h"
#include "TessivarUnit.h"
#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/StreamText.h"
#include "platform/core/Streams.h"
#include "platform/data/Database.h"
#include "platform/data/Fields.h"
#include "platform/graphics/Export.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/MainForm.h"
#include "platform/ui/ScriptedPreviewWindow.h"
#include "vxSetPrinter/vxSetPrinter.h"

using namespace vx;

namespace {

struct TOptions {
  std::string Demo, Form, Report, Pdf, Png, Xlsx, Csv, CsvEncoding, Printer, Setup, Screenshot, Find,
      Thumbnails;
  int Dpi = 150;
  bool Help = false;
};

const char kHelp[] =
    "usage: vxrender --demo NAME [options]\n"
    "       vxrender --form FILE [--report NAME] [options]\n"
    "       vxrender --help\n"
    "\n"
    "Runs a list report without a window and writes its pages (and its rows).\n"
    "\n"
    "  --demo NAME          the report of a demonstration program, run as its button runs it:\n"
    "                       Quorvik, Tessivar, Drabbet or Munzel (in any case)\n"
    "  --form FILE          the list report of a stored form (binary or text) with its query\n"
    "  --report NAME        with --form: the list report of that name, when the form has several\n"
    "  --pdf FILE           writes all pages into one PDF file\n"
    "  --png FILE.png       writes one PNG file per page, named FILE-1.png, FILE-2.png, ... (a\n"
    "                       one-page report too); the name must end in .png. Files FILE-N.png\n"
    "                       beyond this run's page count, left by an earlier run, are named in\n"
    "                       a warning and left alone\n"
    "  --dpi N              resolution of the PNG files, 10 to 1200 (default 150)\n"
    "  --xlsx FILE          writes the report's rows into an Excel workbook: the title row, the\n"
    "                       records, group subtotals and the grand total, as the report shows them\n"
    "  --csv FILE           writes the same rows as CSV text\n"
    "  --csv-encoding utf-8|shift_jis\n"
    "                       with --csv: UTF-8 with a byte-order mark (the default) or Shift_JIS\n"
    "  --print PRINTER      prints the pages on that printer (\"PDF 出力\" writes a PDF file\n"
    "                       into the documents folder)\n"
    "  --screenshot FILE    after the run, shows the report's preview window (this needs a\n"
    "                       display, e.g. under xvfb-run), saves its picture as PNG and closes it\n"
    "  --find TEXT          with --screenshot: the find bar open, TEXT found, the first match\n"
    "                       marked on its page\n"
    "  --thumbnails on      with --screenshot: the thumbnail panel open\n"
    "  --setup portrait|landscape\n"
    "                       answers the printer setup dialog that Drabbet opens before its\n"
    "                       preview with that orientation (by default the dialog is cancelled);\n"
    "                       the other reports open no such dialog\n"
    "  -h, --help           shows this text\n"
    "\n"
    "Each option may be given once. At least one of --pdf, --png, --xlsx, --csv, --print and\n"
    "--screenshot is needed. Files that exist are replaced; anything at the path that is not a regular file (a\n"
    "device, a FIFO) is refused. Output folders are made as needed.\n"
    "On a terminal the progress of drawing, printing and writing is shown.\n"
    "Exit status: 0 done, 1 the report or a file failed, 2 bad arguments.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "vxrender: %s\n"
               "usage: vxrender --demo Quorvik|Tessivar|Drabbet|Munzel [options]\n"
               "       vxrender --form FILE [--report NAME] [options]\n"
               "options: --pdf FILE  --png FILE.png  --dpi N  --xlsx FILE  --csv FILE\n"
               "         --csv-encoding utf-8|shift_jis  --print PRINTER  --screenshot FILE\n"
               "         --find TEXT  --thumbnails on  --setup portrait|landscape  --help\n",
               why.c_str());
  return 2;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The demonstration programs by name: their form, its report and its button.
struct TDemo {
  std::unique_ptr<TComponent> Form;
  TvxQueryPrev* Report = nullptr;
  TButton* Button = nullptr;
};

template <class TForm1>
TDemo MakeDemo() {
  auto form = std::make_unique<TForm1>(nullptr);
  TDemo d;
  d.Report = form->vxQueryPrev1;
  d.Button = form->Button1;
  d.Form = std::move(form);
  return d;
}

struct TDemoEntry {
  const char* Name;
  TDemo (*Make)();
  bool SetupDialog;  // its button opens the printer setup dialog before the preview
};

const TDemoEntry kDemos[] = {
    {"Quorvik", MakeDemo<QuorvikUnit::TForm1>, false},
    {"Tessivar", MakeDemo<TessivarUnit::TForm1>, false},
    {"Drabbet", MakeDemo<DrabbetUnit::TForm1>, true},
    {"Munzel", MakeDemo<MunzelUnit::TForm1>, false},
};

const TDemoEntry* FindDemo(const std::string& name) {
  for (const TDemoEntry& d : kDemos)
    if (SameIgnoringCase(name, d.Name)) return &d;
  return nullptr;
}

bool EndsInPng(const std::string& file) {
  const std::string name = std::filesystem::path(file).filename().string();
  return name.size() > 4 && SameIgnoringCase(name.substr(name.size() - 4), ".png");
}

// Parses the command line; an empty string means it is valid.
std::string Parse(int argc, char** argv, TOptions& o) {
  const std::map<std::string, std::string*> values = {
      {"--demo", &o.Demo},   {"--form", &o.Form},     {"--report", &o.Report}, {"--pdf", &o.Pdf},
      {"--png", &o.Png},     {"--xlsx", &o.Xlsx},     {"--csv", &o.Csv},
      {"--csv-encoding", &o.CsvEncoding}, {"--print", &o.Printer}, {"--setup", &o.Setup},
      {"--screenshot", &o.Screenshot}, {"--find", &o.Find}, {"--thumbnails", &o.Thumbnails}};
  std::set<std::string> given;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.Help = true;
      return {};
    }
    if (arg != "--dpi" && !values.count(arg)) return "unknown argument " + arg;
    if (!given.insert(arg).second) return arg + " is given twice";
    if (i + 1 >= argc) return "missing value after " + arg;
    const std::string value = argv[++i];
    if (arg == "--dpi") {
      char* end = nullptr;
      const long dpi = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || dpi < 10 || dpi > 1200) return "--dpi takes a number from 10 to 1200";
      o.Dpi = static_cast<int>(dpi);
    } else {
      if (value.empty()) return arg + " needs a value";
      *values.at(arg) = value;
    }
  }
  if (o.Demo.empty() == o.Form.empty()) return "give either --demo or --form";
  if (!o.Demo.empty() && !FindDemo(o.Demo))
    return "no demonstration named " + o.Demo + " (Quorvik, Tessivar, Drabbet, Munzel)";
  if (!o.Report.empty() && o.Form.empty()) return "--report goes with --form";
  if (o.Pdf.empty() && o.Png.empty() && o.Xlsx.empty() && o.Csv.empty() && o.Printer.empty() &&
      o.Screenshot.empty())
    return "nothing to write: give --pdf, --png, --xlsx, --csv, --print or --screenshot";
  if (!o.CsvEncoding.empty() && o.Csv.empty()) return "--csv-encoding goes with --csv";
  if (!o.CsvEncoding.empty() && o.CsvEncoding != "utf-8" && o.CsvEncoding != "shift_jis")
    return "--csv-encoding takes utf-8 or shift_jis";
  if (!o.Png.empty() && !EndsInPng(o.Png))
    return "--png takes a file name ending in .png (the pages become NAME-1.png, NAME-2.png, ...)";
  if ((!o.Find.empty() || !o.Thumbnails.empty()) && o.Screenshot.empty())
    return "--find and --thumbnails go with --screenshot";
  if (!o.Thumbnails.empty() && o.Thumbnails != "on") return "--thumbnails takes on";
  if (!o.Setup.empty() && o.Setup != "portrait" && o.Setup != "landscape")
    return "--setup takes portrait or landscape";
  if (!o.Setup.empty()) {
    const TDemoEntry* demo = o.Demo.empty() ? nullptr : FindDemo(o.Demo);
    if (!demo || !demo->SetupDialog)
      return "--setup answers a printer setup dialog, and " +
             (demo ? std::string(demo->Name) : "a stored form's report") +
             " opens none (only Drabbet does)";
  }
  return {};
}

// A form read from a file, for --form: any main window with its components.
std::unique_ptr<TMainForm> ReadForm(const std::string& file) {
  RegisterFormClasses();
  RegisterDataClasses();
  RegisterQueryPrevClasses();
  const TBytes bytes = ReadFileBytes(FromUtf8(file));
  auto form = std::make_unique<TMainForm>(nullptr);
  if (IsBinaryComponentStream(bytes)) {
    ReadComponentFromBytes(bytes, *form);
  } else {
    const TBytes stream = ComponentTextToStream(std::string_view(
        reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    ReadComponentFromBytes(stream, *form);
  }
  return form;
}

TvxQueryPrev* FindReport(TComponent& form, const std::string& name) {
  for (int i = 0; i < form.ComponentCount(); ++i) {
    auto* r = dynamic_cast<TvxQueryPrev*>(form.Components(i));
    if (r && (name.empty() || ToUtf8(r->Name()) == name)) return r;
  }
  return nullptr;
}

// Answers dialogs without a display: message boxes are written to standard error, and the
// printer setup dialog is cancelled or set to the orientation asked for.
class THeadlessDialogs : public TScriptedDialogHandler {
 public:
  explicit THeadlessDialogs(const std::string& setup) {
    DialogResult = setup.empty() ? 0 : 1;
    if (!setup.empty())
      OnDialog = [setup](QDialog& dialog) {
        if (auto* b = dialog.findChild<QRadioButton*>(QString::fromStdString(setup))) b->setChecked(true);
      };
  }
  int MessageBox(const TMessageBoxRequest& request) override {
    std::fprintf(stderr, "vxrender: %s\n", ToUtf8(request.Text).c_str());
    return TScriptedDialogHandler::MessageBox(request);
  }
};

// Shows the report's own preview window, takes its picture once it has settled and closes it.
bool Screenshot(TvxQueryPrev& report, const std::string& file, const std::string& find,
                bool thumbnails) {
  if (QGuiApplication::platformName() == "offscreen") {
    std::fprintf(stderr, "vxrender: --screenshot needs a display (run it under xvfb-run)\n");
    return false;
  }
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  SetPreviewWindowFactory({});
  bool grabbed = false;
  QByteArray picture;
  auto shown = report.OnFormShow;
  report.OnFormShow = [&](TObject* sender) {
    if (shown) shown(sender);
    if (auto* form = dynamic_cast<TvxPrevForm*>(sender)) {
      if (thumbnails) form->ToggleThumbnails();
      if (!find.empty()) {
        form->ShowFindBar();
        form->Window().SetFindBarText(FromUtf8(find));
        form->FindText(FromUtf8(find), false, false);
      }
    }
    QTimer::singleShot(800, [&] {
      QWidget* window = QApplication::activeModalWidget();
      if (!window) window = QApplication::activeWindow();
      if (window) {
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        grabbed = window->grab().save(&buffer, "PNG");
        window->close();
      }
    });
  };
  report.ShowPreview();
  report.OnFormShow = shown;
  if (!grabbed) {
    std::fprintf(stderr, "vxrender: the preview window could not be saved to %s\n", file.c_str());
    return false;
  }
  // Written once the window is gone, so that an error (a full disk, a FIFO at the path)
  // travels as any other.
  WriteFileReplacing(file, TFileContent(std::span(reinterpret_cast<const uint8_t*>(picture.constData()),
                                                  static_cast<size_t>(picture.size()))));
  return true;
}

// Progress lines on a terminal (standard error), each drawn over the last.
void ClearProgress() {
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

void ShowCount(const char* what, int done) {
  std::fprintf(stderr, "\r\033[K%s: %d page(s) recorded", what, done);
  std::fflush(stderr);
}

void ShowBar(const char* what, int done, int total) {
  constexpr int kWidth = 30;
  const int filled = total > 0 ? std::clamp(done * kWidth / total, 0, kWidth) : 0;
  std::fprintf(stderr, "\r\033[K%s [%.*s%*s] %d/%d", what, filled,
               "##############################", kWidth - filled, "", done, total);
  std::fflush(stderr);
}

// "out.png" -> "out-3.png": the name of page n, whatever the page count.
std::string PngPagePath(const std::string& file, size_t n) {
  const size_t ext = file.size() - 4;  // the name ends in ".png", in any case
  return file.substr(0, ext) + "-" + std::to_string(n) + file.substr(ext);
}

std::vector<std::string> WritePngPages(const std::vector<TMetafile>& images, const std::string& file,
                                       int dpi, bool terminal) {
  std::vector<std::string> written;
  for (size_t i = 0; i < images.size(); ++i) {
    const std::string path = PngPagePath(file, i + 1);
    // One page at a time, so each gets the numbered name.
    ExportPng({images[i]}, FromUtf8(path), dpi);
    written.push_back(path);
    if (terminal) ShowBar("writing PNG", static_cast<int>(i + 1), static_cast<int>(images.size()));
  }
  if (terminal) ClearProgress();
  return written;
}

// Page files of an earlier run with more pages are not this run's: they are named, so that
// nobody takes them for part of this report, and left alone.
void WarnOfEarlierPages(const std::string& file, size_t count) {
  const std::filesystem::path path(file);
  const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
  const std::string name = path.filename().string();
  const std::string stem = name.substr(0, name.size() - 4) + "-", ext = name.substr(name.size() - 4);
  std::vector<std::pair<unsigned long, std::string>> earlier;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string n = entry.path().filename().string();
    if (n.size() <= stem.size() + ext.size() || n.compare(0, stem.size(), stem) != 0 ||
        n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
      continue;
    const std::string digits = n.substr(stem.size(), n.size() - stem.size() - ext.size());
    if (digits.size() > 9 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    const unsigned long number = std::stoul(digits);
    if (number > count) earlier.emplace_back(number, (folder / n).string());
  }
  if (earlier.empty()) return;
  std::sort(earlier.begin(), earlier.end());
  constexpr size_t kNamed = 5;
  std::string names;
  for (size_t i = 0; i < earlier.size() && i < kNamed; ++i) names += (i ? ", " : "") + earlier[i].second;
  if (earlier.size() > kNamed) names += " and " + std::to_string(earlier.size() - kNamed) + " more";
  std::fprintf(stderr,
               "vxrender: warning: %s %s from an earlier run: this run has %zu page(s), and "
               "they were left as they are\n",
               names.c_str(), earlier.size() == 1 ? "is a page" : "are pages", count);
}

int Run(const TOptions& o) {
  THeadlessDialogs dialogs(o.Setup);
  TDialogHandlerScope dialogScope(dialogs);
  // The preview window of a headless run closes as soon as it opens: the pages stay with
  // the report.
  SetPreviewWindowFactory([] { return std::make_unique<TScriptedPreviewWindow>(); });

  TDemo demo;
  std::unique_ptr<TMainForm> form;
  TvxQueryPrev* report = nullptr;
  if (!o.Demo.empty()) {
    demo = FindDemo(o.Demo)->Make();
    report = demo.Report;
  } else {
    if (!FileExists(FromUtf8(o.Form))) {
      std::fprintf(stderr, "vxrender: no form file %s\n", o.Form.c_str());
      return 1;
    }
    form = ReadForm(o.Form);
    report = FindReport(*form, o.Report);
    if (!report) {
      std::fprintf(stderr, "vxrender: %s has no list report%s%s\n", o.Form.c_str(),
                   o.Report.empty() ? "" : " named ", o.Report.c_str());
      return 1;
    }
    if (!report->DataSet()) {
      std::fprintf(stderr, "vxrender: the report %s has no dataset\n", ToUtf8(report->Name()).c_str());
      return 1;
    }
  }
  if (!o.Printer.empty()) {
    report->vxSetPrinter()->SetPrinterName(FromUtf8(o.Printer));
    if (report->vxSetPrinter()->PrinterName() != FromUtf8(o.Printer)) {
      std::fprintf(stderr, "vxrender: no printer named %s\n", o.Printer.c_str());
      return 1;
    }
  }

  // Progress on a terminal, from the engine's progress event: the pages recorded so far (a
  // run learns its page count only at its end), then a bar for printing, whose count is known.
  const bool terminal = isatty(STDERR_FILENO);
  if (terminal) {
    report->OnProgress = [](TObject*, const TvxPrevProgress& p, bool&) {
      if (p.Finished) ClearProgress();
      else if (p.Total <= 0) ShowCount("drawing", p.Done);
      else ShowBar(p.Work == pwPrinting ? "printing" : "drawing", p.Done, p.Total);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  if (demo.Button)
    demo.Button->Click();
  else
    report->Preview();
  const int pages = report->PageCount();
  const double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  if (!o.Pdf.empty() || !o.Png.empty()) {
    // The folders of the output files are made as needed.
    for (const std::string* file : {&o.Pdf, &o.Png}) {
      const std::filesystem::path parent = std::filesystem::path(*file).parent_path();
      if (!file->empty() && !parent.empty()) std::filesystem::create_directories(parent);
    }
    // Pages are composed at paper size, whatever view size the preview window left behind.
    report->SetViewWidth(report->PaperWidth());
    report->SetViewHeight(report->PaperHeight());
    std::vector<TMetafile> images;
    for (int p = 1; p <= pages; ++p) {
      // A run that recorded no page has nothing to compose (the page count is 1 even then).
      const TMetafile* image = report->GetMetaImage(p);
      if (!image) break;
      images.push_back(*image);
    }
    if (images.empty() || static_cast<int>(images.size()) != pages) {
      std::fprintf(stderr, "vxrender: the report recorded no page\n");
      return 1;
    }
    if (!o.Pdf.empty()) {
      const TExportProgress progress = [terminal](size_t done, size_t total) {
        if (terminal) ShowBar("writing PDF", static_cast<int>(done), static_cast<int>(total));
      };
      ExportPdf(images, FromUtf8(o.Pdf), report->Title(), progress);
      if (terminal) ClearProgress();
      std::printf("PDF: %s\n", o.Pdf.c_str());
    }
    if (!o.Png.empty()) {
      const std::vector<std::string> files = WritePngPages(images, o.Png, o.Dpi, terminal);
      std::printf("PNG: %zu page(s), %s", files.size(), files.empty() ? "" : files.front().c_str());
      if (files.size() > 1) std::printf(" .. %s", files.back().c_str());
      std::printf("\n");
      WarnOfEarlierPages(o.Png, files.size());
    }
  }
  // The rows are walked afresh over the dataset, after the run as the button ran it.
  for (const std::string* file : {&o.Xlsx, &o.Csv}) {
    const std::filesystem::path parent = std::filesystem::path(*file).parent_path();
    if (!file->empty() && !parent.empty()) std::filesystem::create_directories(parent);
  }
  if (!o.Xlsx.empty()) {
    report->ExportXlsx(FromUtf8(o.Xlsx));
    std::printf("Excel: %s\n", o.Xlsx.c_str());
  }
  if (!o.Csv.empty()) {
    report->ExportCsv(FromUtf8(o.Csv), o.CsvEncoding == "shift_jis" ? office::TCsvEncoding::ShiftJis
                                                                     : office::TCsvEncoding::Utf8Bom);
    std::printf("CSV: %s\n", o.Csv.c_str());
  }
  if (!o.Printer.empty()) {
    report->Print();
    std::printf("printed on %s", o.Printer.c_str());
    if (FromUtf8(o.Printer) == kBuiltinPdfPrinterName)
      std::printf(" (files in %s)", TBuiltinPdfPrinter::DefaultOutputFolder().c_str());
    std::printf("\n");
  }
  if (!o.Screenshot.empty()) {
    if (!Screenshot(*report, o.Screenshot, o.Find, o.Thumbnails == "on")) return 1;
    std::printf("screenshot: %s\n", o.Screenshot.c_str());
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d page(s), drawn in %.2f s, %.2f s in all\n", pages, drawn, total);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No window is shown, so no display is needed.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TOptions options;
  if (const std::string why = Parse(argc, argv, options); !why.empty()) return Usage(why);
  if (options.Help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  QApplication app(argc, argv);
  TDatabaseAliases::SetAlwaysReadOnly(true);  // a report only reads; a stored form's SQL may not write
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\nvxrender: %s\n", e.what());
    return 1;
  }
}
