// The viewer's extras: find across pages, thumbnails, export and progress with cancel. They
// leave the window's standard parts as they are (the 13 tool-bar buttons, the popup items page
// copy, display copy, hard copy and cancel, the window's messages and events): they have keys
// of their own and a popup section of their own below those four items.
#include <algorithm>
#include <cmath>

#include "VXPREVFRM/VXPREVFRM.h"
#include "platform/core/Exceptions.h"
#include "platform/print/BuiltinPdfPrinter.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExportDialog.h"

using namespace vx;

const TvxPrevExtrasTexts vx::kExtrasTexts = {
    u"検索",
    u"次を検索",
    u"前を検索",
    u"ひらがなとカタカナを区別しない",
    u"閉じる",
    u"見つかりません",
    u"サムネイル",
    u"エクスポート",
    {u"PDF にエクスポート...", u"PNG にエクスポート...", u"SVG にエクスポート...",
     u"Excel (*.xlsx) にエクスポート...", u"CSV にエクスポート..."},
    u"ファイル",
    u"参照...",
    u"すべての頁",
    u"現在の頁",
    u"頁指定",
    u"解像度 (dpi)",
    u"キャンセル",
    u"頁作成中",
    u"印刷中",
    u"表示倍率 ",
    u"保存しました: ",
    {u" ほか ", u" ファイル"},
    u"文字コード",
    u"UTF-8 (BOM 付き)",
    u"Shift_JIS",
};

void TvxPrevForm::SetUpExtras() {
  TPreviewWindow& w = *FWindow;
  const TvxPrevExtrasTexts& t = kExtrasTexts;
  w.SetExtrasTexts({t.Find, t.FindNext, t.FindPrevious, t.MatchKana, t.CloseFind, t.Thumbnails,
                    t.Cancel});
  w.AddPopupItem({u"-", {}});
  for (const char16_t* item : t.ExportItems) w.AddPopupItem({item, {}});
  // Until an engine with rows is bound.
  for (int item : {ExportXlsxItem, ExportCsvItem}) w.SetPopupItemVisible(item, false);
  TPreviewWindowEvents& e = w.Events;
  e.FindRequest = [this](const String& text, bool kana, bool back) {
    if (TakesCommands()) FindText(text, kana, back);
  };
  e.FindTextChanged = [this](const String&) { FFindDone = false; };
  e.FindBarClosed = [this] { CloseFindBar(); };
  e.ThumbnailPicture = [this](int page) -> const TMetafile* {
    if (!FPrev || page < 1 || page > static_cast<int>(FPrev->Pages().size())) return nullptr;
    return FPrev->Pages()[static_cast<size_t>(page - 1)].get();
  };
  e.ThumbnailClick = [this](int page) {
    if (FPrev && TakesCommands()) FPrev->Display(page);
  };
  e.CancelClick = [this] {
    if (FPrev) FPrev->CancelWork();
  };
  e.PageEntered = [this](int page) {
    if (TakesCommands()) GoToPage(page);
  };
}

// Page box and zoom ---------------------------------------------------------------------

void TvxPrevForm::GoToPage(int Page) {
  if (!FPrev) return;
  if (Page != FPrev->PageNumber() && FPrev->Display(Page)) return;
  FWindow->SetPageBox(FPrev->PageNumber(), FPrev->PageCount());
}

int TvxPrevForm::ZoomPercent() const {
  if (!FPrev) return 0;
  // The page as the image shows it: the view size, or the paper's while none is set.
  const double vw = FPrev->ViewWidth() > 0 ? FPrev->ViewWidth() : FPrev->PaperWidth();
  const double fullSize = vw / 254.0 * FWindow->PixelsPerInch();
  const int shown = FWindow->ImageBounds().Width;
  if (fullSize <= 0 || shown <= 0) return 0;
  return static_cast<int>(std::lround(shown * 100.0 / fullSize));
}

void TvxPrevForm::ShowZoom() {
  const int percent = ZoomPercent();
  FWindow->SetZoomText(percent > 0 ? kExtrasTexts.Zoom + IntToStr(percent) + u"%" : String());
}

void TvxPrevForm::ShowSaved(const std::vector<String>& Files) {
  if (Files.empty()) return;
  String text = kExtrasTexts.Saved + Files.front();
  if (Files.size() > 1)
    text += kExtrasTexts.MoreFiles[0] + IntToStr(static_cast<int>(Files.size()) - 1) +
            kExtrasTexts.MoreFiles[1];
  FWindow->SetNotice(text);
}

// Find ----------------------------------------------------------------------------------

void TvxPrevForm::ShowFindBar() {
  if (!FPrev) return;
  FWindow->SetFindBarVisible(true);
  // The pages' text is read from now on, while the user types, not at the first search.
  FPrev->StartPageTextRead();
}

void TvxPrevForm::CloseFindBar() {
  FWindow->SetFindBarVisible(false);
  FWindow->SetFindStatus(String());
  FWindow->SetHighlights({});
  FMatchIndex = -1;
}

void TvxPrevForm::FindAgain(bool Backwards) {
  const String text = FWindow->FindBarVisible() ? FWindow->FindBarText() : FFindText;
  if (text.empty()) {
    ShowFindBar();
    return;
  }
  FindText(text, FWindow->FindBarVisible() ? FWindow->FindBarMatchKana() : FFindKana, Backwards);
}

void TvxPrevForm::FindText(const String& Text, bool MatchKana, bool Backwards) {
  if (!FPrev) return;
  if (!FFindDone || Text != FFindText || MatchKana != FFindKana) {
    FFindText = Text;
    FFindKana = MatchKana;
    FMatches = FPrev->FindText(Text, {.MatchKana = MatchKana});
    FMatchIndex = -1;
    FFindDone = true;
  }
  if (FMatches.empty()) {
    FWindow->SetFindStatus(Text.empty() ? String() : String(kExtrasTexts.NotFound));
    FWindow->SetHighlights({});
    return;
  }
  const int n = static_cast<int>(FMatches.size());
  if (FMatchIndex < 0) {
    // The first match from the page on show on, in the direction asked; past the last page
    // the search goes round.
    const Integer page = FPrev->PageNumber();
    if (!Backwards) {
      auto it = std::find_if(FMatches.begin(), FMatches.end(),
                             [&](const TvxPrevFoundText& m) { return m.Page >= page; });
      FMatchIndex = it == FMatches.end() ? 0 : static_cast<int>(it - FMatches.begin());
    } else {
      auto it = std::find_if(FMatches.rbegin(), FMatches.rend(),
                             [&](const TvxPrevFoundText& m) { return m.Page <= page; });
      FMatchIndex = it == FMatches.rend() ? n - 1 : static_cast<int>(FMatches.rend() - it) - 1;
    }
  } else {
    FMatchIndex = (FMatchIndex + (Backwards ? n - 1 : 1)) % n;
  }
  ShowMatch();
}

void TvxPrevForm::ShowMatch() {
  if (!FPrev || FMatchIndex < 0 || FMatchIndex >= static_cast<int>(FMatches.size())) return;
  const TvxPrevFoundText& m = FMatches[static_cast<size_t>(FMatchIndex)];
  if (m.Page != FPrev->PageNumber()) {
    FPrev->SetPageNumber(m.Page);
    DrawMetaImage();  // marks the page's matches through UpdateExtras
  } else {
    UpdateExtras();
  }
  FWindow->SetFindStatus(IntToStr(FMatchIndex + 1) + u" / " + IntToStr(static_cast<int>(FMatches.size())));
  // Scrolled into view with a margin of a fifth of the page's width around it.
  const double vw = FPrev->ViewWidth() > 0 ? FPrev->ViewWidth() : FPrev->PaperWidth();
  const double vh = FPrev->ViewHeight() > 0 ? FPrev->ViewHeight() : FPrev->PaperHeight();
  if (vw <= 0 || vh <= 0) return;
  const TWinRect img = FWindow->ImageBounds();
  const int left = img.Left + static_cast<int>(m.Rect.Left / vw * img.Width);
  const int top = img.Top + static_cast<int>(m.Rect.Top / vh * img.Height);
  const int right = img.Left + static_cast<int>(m.Rect.Right / vw * img.Width + 0.999);
  const int bottom = img.Top + static_cast<int>(m.Rect.Bottom / vh * img.Height + 0.999);
  FWindow->EnsureVisible({left, top, std::max(1, right - left), std::max(1, bottom - top)});
}

// Marks the matches of the page on show and the page's thumbnail.
void TvxPrevForm::UpdateExtras() {
  if (!FPrev) return;
  if (FPrev->PagesSerial() != FThumbnailsSerial) {
    FThumbnailsSerial = FPrev->PagesSerial();
    FWindow->ForgetThumbnails();
  }
  FWindow->SetThumbnailPages(static_cast<int>(FPrev->Pages().size()), FPrev->GetViewPaperRatio());
  FWindow->SetThumbnailCurrent(FPrev->PageNumber());
  std::vector<TWinHighlight> marks;
  const double vw = FPrev->ViewWidth() > 0 ? FPrev->ViewWidth() : FPrev->PaperWidth();
  const double vh = FPrev->ViewHeight() > 0 ? FPrev->ViewHeight() : FPrev->PaperHeight();
  if (FWindow->FindBarVisible() && vw > 0 && vh > 0) {
    for (size_t i = 0; i < FMatches.size(); ++i) {
      const TvxPrevFoundText& m = FMatches[i];
      if (m.Page != FPrev->PageNumber()) continue;
      marks.push_back({m.Rect.Left / vw, m.Rect.Top / vh, m.Rect.Right / vw, m.Rect.Bottom / vh,
                       static_cast<int>(i) == FMatchIndex});
    }
  }
  FWindow->SetHighlights(marks);
}

// Thumbnails ----------------------------------------------------------------------------

void TvxPrevForm::ToggleThumbnails() {
  if (!FPrev) return;
  UpdateExtras();
  FWindow->SetThumbnailsVisible(!FWindow->ThumbnailsVisible());
  // The panel takes its room from the page area or gives it back. A fitted page is fitted
  // anew by the resize; a page at a zoom of its own keeps its size and is centred again, so
  // the panel never pushes it off the right edge.
  if (fgView && FPrev && FPrev->ZoomType() == ztOther) CentreImage();
}

void TvxPrevForm::CentreImage() {
  const TWinRect now = FWindow->ImageBounds();
  ImgWidth = now.Width;
  ImgHeight = now.Height;
  ImgTop = now.Top;
  ImgLeft = std::max(kImageMargin, (FWindow->BoxClientWidth() - now.Width) / 2);
  SetImageBounds();
  UpdateShade();
}

// Export --------------------------------------------------------------------------------

void TvxPrevForm::ExportExecute(TvxPrevPopupItem Item) {
  if (!FPrev || FPrev->Pages().empty()) return;
  const int format = Item - ExportPdfItem;  // 0 PDF, 1 PNG, 2 SVG
  if (format < 0 || format > 2) return;
  static const char16_t* const kSuffix[] = {u"pdf", u"png", u"svg"};
  const TvxPrevExtrasTexts& t = kExtrasTexts;
  TExportChoice choice;
  choice.From = choice.To = std::max<Integer>(1, FPrev->PageNumber());
  // Named after the report, made a plain file name (a title may hold a slash); the dialog
  // offers it in the export folder.
  String name = FromUtf8(PdfFileName(FPrev->Title().empty() ? String(u"report") : FPrev->Title()));
  name.resize(name.size() - 4);  // ".pdf"
  choice.FileName = name + u"." + kSuffix[format];
  if (!ExecuteExportDialog({t.ExportItems[format], t.ExportFile, t.Browse, t.AllPages,
                            t.CurrentPage, t.PageRange, t.Dpi},
                           kSuffix[format], FPrev->PageCount(), format == 1, choice))
    return;
  const TvxPrevPageSet pages{static_cast<TvxPrevExportPages>(choice.Which), choice.From, choice.To};
  Screen::SetCursor(FPrev->Cursor());
  FWindow->SetNotice(String());
  std::vector<String> written;
  try {
    if (format == 0) {
      FPrev->ExportPdf(choice.FileName, pages);
      written.push_back(choice.FileName);
    } else if (format == 1) {
      written = FPrev->ExportPng(choice.FileName, choice.Dpi, pages);
    } else {
      written = FPrev->ExportSvg(choice.FileName, pages);
    }
  } catch (const std::exception& e) {
    Screen::SetCursor(crDefault);
    DialogHandler().MessageBox({FromUtf8(e.what()), t.Export, TMsgIcon::Warning, TMsgButtons::OK});
    return;
  }
  Screen::SetCursor(crDefault);
  ShowSaved(written);
}

void TvxPrevForm::ExportTableExecute(TvxPrevPopupItem Item) {
  if (!FPrev || !FPrev->CanExportTable()) return;
  const bool csv = Item == ExportCsvItem;
  const TvxPrevExtrasTexts& t = kExtrasTexts;
  TTableExportChoice choice;
  String name = FromUtf8(PdfFileName(FPrev->Title().empty() ? String(u"report") : FPrev->Title()));
  name.resize(name.size() - 4);  // ".pdf"
  const String suffix = csv ? u"csv" : u"xlsx";
  choice.FileName = name + u"." + suffix;
  if (!ExecuteTableExportDialog({t.ExportItems[csv ? 4 : 3], t.ExportFile, t.Browse, t.Encoding,
                                 t.Utf8, t.ShiftJis},
                                suffix, csv, choice))
    return;
  Screen::SetCursor(FPrev->Cursor());
  FWindow->SetNotice(String());
  try {
    FPrev->ExportTable(choice.FileName, !csv ? tfXlsx : choice.ShiftJis ? tfCsvShiftJis : tfCsvUtf8);
  } catch (const std::exception& e) {
    Screen::SetCursor(crDefault);
    DialogHandler().MessageBox({FromUtf8(e.what()), t.Export, TMsgIcon::Warning, TMsgButtons::OK});
    return;
  }
  Screen::SetCursor(crDefault);
  ShowSaved({choice.FileName});
}

// Progress ------------------------------------------------------------------------------

// Shown while the window is hidden too: the run of a preview comes before the window shows,
// and the window then shows it in a small window of its own.
void TvxPrevForm::EngineProgress(const TvxPrevProgress& Progress, bool&) {
  if (Progress.Work == pwRecording && Progress.Done == 0 && !Progress.Finished) {
    // A new run: what was found on the old pages is gone.
    FMatches.clear();
    FMatchIndex = -1;
    FFindDone = false;
    FWindow->SetHighlights({});
    FWindow->SetFindStatus(String());
  }
  const String text = Progress.Work == pwPrinting
                          ? String(kExtrasTexts.Printing) + u" " + IntToStr(Progress.Done) + u"/" +
                                IntToStr(Progress.Total)
                          : IntToStr(Progress.Done) + kExtrasTexts.Recording;
  FWindow->SetProgress(!Progress.Finished, Progress.Done, Progress.Total, text);
}
