// vxrender: runs a list report without a window and writes its pages.
//
//   vxrender --demo NAME [options]      the report of a demonstration program (Quorvik,
//                                       Tessivar, Drabbet, Munzel), run as its button runs it
//   vxrender --form FILE [options]      the list report of any stored form (binary or text)
//                                       with its query; --report NAME picks one of several
// options:
//   --pdf FILE          all pages into one PDF
//   --png FILE          one PNG per page (FILE-1.png, FILE-2.png, ...), --dpi N (default 150)
//   --print PRINTER     prints the pages on that printer ("PDF 出力" writes a PDF file)
//   --screenshot FILE   after the run, shows the report's preview window (this needs a
//                       display, e.g. under xvfb-run), saves its picture as PNG and closes it
//   --find TEXT         with --screenshot: the find bar open, TEXT found, the first match
//                       marked on its page
//   --thumbnails on     with --screenshot: the thumbnail panel open
//   --setup portrait|landscape
//                       answers the printer setup dialog a report opens before its preview
//                       with that orientation (by default the dialog is cancelled)
//
// It prints the page count and the time taken; on a terminal it shows the pages as they are
// drawn. Bad arguments end with status 2; a missing form, alias or table, an SQL error or a
// file that cannot be written with a message and status 1.
#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

#include "DrabbetUnit.h"
#include "MunzelUnit.h"
#include "QuorvikUnit.h"
#include "TessivarUnit.h"
#include "VXPREVFRM/VXPREVFRM.h"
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
  std::string Demo, Form, Report, Pdf, Png, Printer, Setup, Screenshot, Find, Thumbnails;
  int Dpi = 150;
};

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "vxrender: %s\n"
               "usage: vxrender --demo Quorvik|Tessivar|Drabbet|Munzel [options]\n"
               "       vxrender --form FILE [--report NAME] [options]\n"
               "options: --pdf FILE  --png FILE  --dpi N  --print PRINTER  --screenshot FILE\n"
               "         --find TEXT  --thumbnails on  --setup portrait|landscape\n",
               why.c_str());
  return 2;
}

// Parses the command line; an empty string means it is valid.
std::string Parse(int argc, char** argv, TOptions& o) {
  const std::map<std::string, std::string*> values = {
      {"--demo", &o.Demo},   {"--form", &o.Form},     {"--report", &o.Report}, {"--pdf", &o.Pdf},
      {"--png", &o.Png},     {"--print", &o.Printer}, {"--setup", &o.Setup},
      {"--screenshot", &o.Screenshot}, {"--find", &o.Find}, {"--thumbnails", &o.Thumbnails}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return "missing value after " + arg;
    const std::string value = argv[++i];
    if (arg == "--dpi") {
      char* end = nullptr;
      const long dpi = std::strtol(value.c_str(), &end, 10);
      if (*end || dpi < 10 || dpi > 1200) return "--dpi takes a number from 10 to 1200";
      o.Dpi = static_cast<int>(dpi);
    } else if (auto it = values.find(arg); it != values.end()) {
      if (value.empty()) return arg + " needs a value";
      *it->second = value;
    } else {
      return "unknown argument " + arg;
    }
  }
  if (o.Demo.empty() == o.Form.empty()) return "give either --demo or --form";
  if (!o.Report.empty() && o.Form.empty()) return "--report goes with --form";
  if (o.Pdf.empty() && o.Png.empty() && o.Printer.empty() && o.Screenshot.empty())
    return "nothing to write: give --pdf, --png, --print or --screenshot";
  if ((!o.Find.empty() || !o.Thumbnails.empty()) && o.Screenshot.empty())
    return "--find and --thumbnails go with --screenshot";
  if (!o.Thumbnails.empty() && o.Thumbnails != "on") return "--thumbnails takes on";
  if (!o.Setup.empty() && o.Setup != "portrait" && o.Setup != "landscape")
    return "--setup takes portrait or landscape";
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

std::optional<TDemo> Demo(const std::string& name) {
  if (name == "Quorvik") return MakeDemo<QuorvikUnit::TForm1>();
  if (name == "Tessivar") return MakeDemo<TessivarUnit::TForm1>();
  if (name == "Drabbet") return MakeDemo<DrabbetUnit::TForm1>();
  if (name == "Munzel") return MakeDemo<MunzelUnit::TForm1>();
  return std::nullopt;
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
  bool saved = false;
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
        saved = window->grab().save(QString::fromStdString(file), "PNG");
        window->close();
      }
    });
  };
  report.ShowPreview();
  report.OnFormShow = shown;
  if (!saved) std::fprintf(stderr, "vxrender: the preview window could not be saved to %s\n", file.c_str());
  return saved;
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
    std::optional<TDemo> d = Demo(o.Demo);
    if (!d) {
      std::fprintf(stderr, "vxrender: no demonstration named %s (Quorvik, Tessivar, Drabbet, Munzel)\n",
                   o.Demo.c_str());
      return 2;
    }
    demo = std::move(*d);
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
      if (p.Finished) {
        std::fprintf(stderr, "\r\033[K");
      } else if (p.Total <= 0) {
        std::fprintf(stderr, "\r\033[Kdrawing: %d page(s) recorded", p.Done);
      } else {
        constexpr int kWidth = 30;
        const int filled = p.Done * kWidth / p.Total;
        std::fprintf(stderr, "\r\033[K%s [%.*s%*s] %d/%d",
                     p.Work == pwPrinting ? "printing" : "drawing", filled,
                     "##############################", kWidth - filled, "", p.Done, p.Total);
      }
      std::fflush(stderr);
    };
  }
  const auto start = std::chrono::steady_clock::now();
  if (demo.Button)
    demo.Button->Click();
  else
    report->Preview();
  const int pages = report->PageCount();
  const double drawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The folders of the output files are made as needed.
  for (const std::string* file : {&o.Pdf, &o.Png}) {
    const std::filesystem::path parent = std::filesystem::path(*file).parent_path();
    if (!file->empty() && !parent.empty()) std::filesystem::create_directories(parent);
  }
  // Pages are composed at paper size, whatever view size the preview window left behind.
  report->SetViewWidth(report->PaperWidth());
  report->SetViewHeight(report->PaperHeight());
  std::vector<TMetafile> images;
  for (int p = 1; p <= pages; ++p) images.push_back(*report->GetMetaImage(p));
  if (!o.Pdf.empty()) {
    ExportPdf(images, FromUtf8(o.Pdf), report->Title());
    std::printf("PDF: %s\n", o.Pdf.c_str());
  }
  if (!o.Png.empty()) {
    const std::vector<String> files = ExportPng(images, FromUtf8(o.Png), o.Dpi);
    std::printf("PNG: %zu page(s), %s", files.size(), files.empty() ? "" : ToUtf8(files.front()).c_str());
    if (files.size() > 1) std::printf(" .. %s", ToUtf8(files.back()).c_str());
    std::printf("\n");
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
  QApplication app(argc, argv);
  TDatabaseAliases::SetAlwaysReadOnly(true);  // a report only reads; a stored form's SQL may not write
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\nvxrender: %s\n", e.what());
    return 1;
  }
}
