// Construction, properties and the run: the walk over the dataset page by page, with the
// dataset's position, its controls and the run flag restored however the run ends.
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/core/ScopeExit.h"
#include "platform/graphics/Canvas.h"
#include "platform/print/Printer.h"
#include "vxQueryPrev/vxQueryPrev.h"
#include "vxQueryPrev/vxQueryCursor.h"
#include "vxQueryPrev/vxQueryUnits.h"

using namespace vx;

namespace {

// A length in tenths of a millimetre as millimetres, for messages.
std::string Mm(Integer tenths) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f mm", tenths / 10.0);
  return text;
}

// Why no column can be printed: no columns at all, margins that leave no width, or a first
// column wider than the width between them. Without a printed column there is no table, and a
// run that drew nothing would leave the preview and the printer without a page.
[[noreturn]] void NoColumnFits(const TvxQueryColumns& columns, Integer paperWidth,
                               Integer leftMargin, Integer rightMargin) {
  const Integer available = paperWidth - leftMargin - rightMargin;
  std::string text;
  if (columns.Count() == 0) {
    text = "印刷する列がありません．";
  } else if (available <= 0) {
    text = "左右の余白の間に印刷できる幅がありません（用紙の幅 " + Mm(paperWidth) + "、左余白 " +
           Mm(leftMargin) + "、右余白 " + Mm(rightMargin) + "）．";
  } else {
    const TvxQueryColumn& first = *columns.Items(0);
    text = "用紙に収まる列がありません：1 列目（" + ToUtf8(first.FieldName()) + "）の幅 " +
           Mm(first.Width()) + " が左右の余白の間の " + Mm(available) + " を超えています．";
  }
  throw Exception(text + "　　");
}

}  // namespace

TvxQueryPrev::TvxQueryPrev(TComponent* AOwner) : TCustomvxPrev(AOwner) {
  RegisterQueryPrevClasses();
  FYPosition = 0;
  FColumns = std::make_unique<TvxQueryColumns>(this);
  FFrameHorzLine = std::make_unique<TPen>();
  FFrameVertLine = std::make_unique<TPen>();
  FCellHorzLine = std::make_unique<TPen>();
  FCellVertLine = std::make_unique<TPen>();
  FTotalTopHorzLine = std::make_unique<TPen>();
  FTotalEndHorzLine = std::make_unique<TPen>();
  FOldPen = std::make_unique<TPen>();
  FTotalCaption = u"総計";
  FFrameHorzLine->SetWidth(4);
  FFrameVertLine->SetWidth(4);
  FCellHorzLine->SetWidth(2);
  FCellVertLine->SetWidth(2);
  FTotalTopHorzLine->SetWidth(2);
  FTotalEndHorzLine->SetWidth(2);
  FDefaultFont = std::make_unique<TFont>();
  FTotalCaptionFont = std::make_unique<TFont>();
  FTotalPrint = false;
  query::ToReportUnits(*FTotalCaptionFont);
  FDefaultFont->SetHeight(FTotalCaptionFont->Height());
  FDefaultFont->SetPixelsPerInch(254);
  FRowCount = 40;
  CalcRowMetrics();

  TPen* pens[6] = {FFrameHorzLine.get(), FFrameVertLine.get(), FCellHorzLine.get(),
                   FCellVertLine.get(), FTotalTopHorzLine.get(), FTotalEndHorzLine.get()};
  for (int i = 0; i < 6; ++i) FPenProps[i] = std::make_unique<TPenProperties>(*pens[i]);
  FTotalCaptionFontProps = std::make_unique<TFontProperties>(*FTotalCaptionFont);
}

TvxQueryPrev::~TvxQueryPrev() {
  FColumns.reset();
  FFrameHorzLine.reset();
  FFrameVertLine.reset();
  FCellHorzLine.reset();
  FCellVertLine.reset();
  FTotalTopHorzLine.reset();
  FTotalEndHorzLine.reset();
  FOldPen.reset();
  FTotalCaptionFont.reset();
  FDefaultFont.reset();
}

void TvxQueryPrev::CalcRowMetrics() {
  FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
  if (!(ComponentState() & csDesigning)) return;
  if (FCellHeight > 0) {
    FRowCount = FPrintHeight / FCellHeight;
  } else if (FRowCount > 0) {
    FCellHeight = FPrintHeight / FRowCount;
  } else {
    FCellHeight = Printer().Canvas().TextHeight(u"Hg") + 8;
    FRowCount = FPrintHeight / FCellHeight;
  }
}

void TvxQueryPrev::SetCellHeight(Integer Value) {
  if (Value <= 0) return;
  FCellHeight = Value;
  if (ComponentState() & csDesigning) {
    UpdatePaperMetrics();
    FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
    FRowCount = FPrintHeight / FCellHeight;
  }
}

void TvxQueryPrev::SetRowCount(Integer Value) {
  if (Value <= 0) return;
  FRowCount = Value;
  if (ComponentState() & csDesigning) {
    UpdatePaperMetrics();
    FPrintHeight = PaperHeight() - TopMargin() - BottomMargin();
    FCellHeight = FPrintHeight / FRowCount;
  }
}

void TvxQueryPrev::SetDataSet(TDataSet* Value) {
  if (FIsPrinting) return;
  if (FDataSet && FDataSet != Value) FDataSet->RemoveFreeNotification(this);
  FDataSet = Value;
  if (Value) Value->FreeNotification(this);
}

void TvxQueryPrev::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomvxPrev::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

void TvxQueryPrev::SetColumns(const TvxQueryColumns* Value) {
  if (FIsPrinting || !Value) return;
  FColumns->Assign(Value);
}

void TvxQueryPrev::SetPen(int Index, const TPen* Value) {
  if (!Value || Index < 1 || Index > 6) return;
  FPenProps[Index - 1]->Pen().Assign(*Value);
}

void TvxQueryPrev::SetTotalCaptionFont(const TFont* Value) {
  if (!Value) {
    FTotalCaptionFontProps->Assign(nullptr);  // the platform's assignment error
    return;
  }
  FTotalCaptionFont->Assign(*Value);
}

void TvxQueryPrev::Preview() { ShowPreview(); }

void TvxQueryPrev::Print() { TCustomvxPrev::Print(); }

// The run ------------------------------------------------------------------------------

bool TvxQueryPrev::DrawReport() {
  TCustomvxPrev::DrawReport();
  if (!FDataSet) return false;
  FFit = {};
  UpdatePaperMetrics();
  // Columns made from the fields are the run's own: gone however the run ends.
  const bool defined = FColumns->Count() > 0;
  TScopeExit dropMadeColumns([&]() noexcept {
    if (!defined) FColumns->Clear();
  });
  MakeFieldColumns();

  vx::query::TLayoutConfig config;
  config.AvailableWidth = PaperWidth() - LeftMargin() - RightMargin();
  for (int i = 0; i < FColumns->Count(); ++i) {
    const TvxQueryColumn& c = Col(i);
    config.Columns.push_back({c.Width(), c.Grouping(), c.GroupNewPage(), c.SumPrint()});
  }
  config.CellHeight = FCellHeight;
  config.TopMargin = TopMargin();
  config.PaperHeight = PaperHeight();
  config.BottomMargin = BottomMargin();
  config.TotalPrint = FTotalPrint;
  config.AfterGroupHandler = static_cast<bool>(OnAfterGroupPrint);

  FRowCursor = std::make_unique<TDataCursor>(*FDataSet);
  FLayout = std::make_unique<vx::query::TListLayout>(std::move(config), *FRowCursor);
  FFit = FLayout->Fit();
  if (FFit.PrintColCount == 0) {
    FLayout.reset();
    FRowCursor.reset();
    NoColumnFits(*FColumns, PaperWidth(), LeftMargin(), RightMargin());
  }
  FTotalPrint = FFit.TotalPrint;  // no printed sum column clears it for good

  const bool wasOpen = FDataSet->Active();
  CurrentBookMark = FDataSet->GetBookmark();
  FDataSet->DisableControls();
  FIsPrinting = true;
  FFields.clear();
  Integer RecNo = 0;
  Integer Page = 0;

  // Whatever ends the run, the dataset gets its position and controls back, a dataset the
  // run opened is closed again and the report accepts a new dataset or columns: an error
  // inside a handler must not leave the application's grid frozen or the report refusing.
  auto restore = [&](bool quiet) {
    try {
      if (FDataSet && FDataSet->Active() && !CurrentBookMark.Empty())
        FDataSet->GotoBookmark(CurrentBookMark);
    } catch (const std::exception&) {
      if (!quiet) throw;
    }
    if (FDataSet) {
      FDataSet->FreeBookmark(CurrentBookMark);
      FDataSet->EnableControls();
      if (!wasOpen && FDataSet->Active()) FDataSet->Close();
    }
    CurrentBookMark = TBookmark{};
    FIsPrinting = false;
    FLayout.reset();
    FRowCursor.reset();
    FFields.clear();
  };

  try {
    if (!wasOpen) FDataSet->Open();
    BeginReport();
    try {
      for (;;) {
        ++Page;
        if (DrawPage(Page, RecNo)) break;
        NewPage();
      }
    } catch (...) {
      EndReport();
      throw;
    }
    EndReport();
  } catch (...) {
    restore(true);
    throw;
  }
  restore(false);
  return true;
}

void TvxQueryPrev::FooterStep(Integer Page) {
  if (!OnFooter) return;
  ResetDefaultFont();
  OnFooter(this, Page, PaperHeight() - FooterMargin());
}

bool TvxQueryPrev::DrawPage(Integer Page, Integer& RecNo) {
  if (!FDataSet->Active()) return true;
  vx::query::TListLayout& L = *FLayout;
  L.StartPage(Page);
  FLastRule.Valid = false;
  FYPosition = L.YPos();
  if (Page == 1 && OnReportStart) {
    ResetDefaultFont();
    OnReportStart(this, L.YPos());
    FYPosition = L.YPos();
  }
  if (OnHeader) {
    ResetDefaultFont();
    OnHeader(this, Page, HeaderMargin());
  }
  DrawRow(L.TitleRow());
  for (;;) {
    vx::query::TRowPlan plan;
    const bool more = L.NextRow(plan);
    RecNo = L.RecNo();
    if (!more) {
      FooterStep(Page);
      if (OnReportEnd) {
        ResetDefaultFont();
        OnReportEnd(this, Page, FYPosition);
      }
      return true;
    }
    DrawRow(plan);
    if (plan.PageEnd) {
      FooterStep(Page);
      return false;
    }
  }
}

void TvxQueryPrev::ResetDefaultFont() {
  FontAssign(*FDefaultFont);
  FontHeight(FDefaultFont->Height());
}

// The field of a printed column, looked up once per run. The first row drawn looks them all
// up, so a name the dataset does not know ends the run there with the dataset's error.
TField* TvxQueryPrev::ColumnField(int i) {
  if (FFields.empty()) {
    std::vector<TField*> fields;
    for (int c = 0; c < FFit.PrintColCount; ++c) fields.push_back(FDataSet->FieldByName(Col(c).FieldName()));
    FFields = std::move(fields);
    FRowCursor->SetFields(FFields);
    std::vector<bool> watched;
    for (int c = 0; c < FFit.PrintColCount; ++c) watched.push_back(Col(c).Grouping() || Col(c).GroupNewPage());
    FRowCursor->Watch(std::move(watched));
  }
  return FFields[i];
}
