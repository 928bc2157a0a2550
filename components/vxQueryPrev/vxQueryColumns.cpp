// The column model: a column's defaults, its binding to a dataset field, the rule that keeps a
// designer from making one column both a group and a sum, and the columns a run makes from
// the dataset's fields when the report defines none.
#include <algorithm>
#include <cmath>

#include "platform/graphics/Canvas.h"
#include "platform/graphics/Metafile.h"
#include "platform/print/Printer.h"
#include "vxQueryPrev/vxQueryPrev.h"
#include "vxQueryPrev/vxQueryUnits.h"

using namespace vx;

TvxQueryColumn::TvxQueryColumn(TCollection* Collection)
    : TCollectionItem(Collection),
      FFont(std::make_unique<TFont>()),
      FTitleFont(std::make_unique<TFont>()) {
  auto* columns = dynamic_cast<TvxQueryColumns*>(Collection);
  if (!columns) throw EConvertError("Invalid class typecast");
  query::ToReportUnits(*FFont);
  FTitleFont->SetHeight(FFont->Height());
  FTitleFont->SetPixelsPerInch(254);
  FHorzSpace = 8;
  FContValuesPrint = true;
  FvxQueryPrev = columns->vxQueryPrev();
  FFontProps = std::make_unique<TFontProperties>(*FFont);
  FTitleFontProps = std::make_unique<TFontProperties>(*FTitleFont);
}

TvxQueryColumn::~TvxQueryColumn() = default;

bool TvxQueryColumn::Designing() const {
  if (!FvxQueryPrev) return false;
  const TComponentState s = FvxQueryPrev->ComponentState();
  return (s & csDesigning) && !(s & csLoading);
}

void TvxQueryColumn::SetFieldName(const String& Value) {
  FFieldName = Value;
  if (!FvxQueryPrev) return;
  if (FvxQueryPrev->ComponentState() & csLoading) return;
  TDataSet* ds = FvxQueryPrev->DataSet();
  if (Value.empty() || !ds) return;
  TField* f = ds->FieldByName(Value);  // an unknown name raises the dataset's error
  FAlignment = f->Alignment();
  FFieldType = f->DataType();
  FTitleCaption = f->DisplayLabel();
  FTitleAlignment = taCenter;
  FGroupSumCaption = u"%s計";
  FContValuesPrint = true;
  // The default width is what the field's display width takes in the printer's font; with
  // no printer to measure on, the width stays as it was.
  try {
    const int d = f->DisplayWidth();
    const int w0 = Printer().Canvas().TextWidth(u"0");
    const int r = FvxQueryPrev->XResolution();
    if (r > 0) FWidth = static_cast<Integer>(std::trunc(static_cast<double>(d * w0 * 254) / r));
  } catch (const std::exception&) {
  }
}

void TvxQueryColumn::SetFont(const TFont* Value) {
  if (Value && Value != FFont.get()) FFont->Assign(*Value);
}

void TvxQueryColumn::SetTitleFont(const TFont* Value) {
  if (Value && Value != FTitleFont.get()) FTitleFont->Assign(*Value);
}

void TvxQueryColumn::SetGrouping(bool Value) {
  if (Value == FGrouping) return;
  FGrouping = Value;
  if (Designing() && FSumPrint) FGrouping = false;
}

void TvxQueryColumn::SetSumPrint(bool Value) {
  if (Value == FSumPrint) return;
  FSumPrint = Value;
  if (Designing() && FGrouping) FSumPrint = false;
}

String TvxQueryColumn::GetDisplayName() const {
  if (!FvxQueryPrev || !FvxQueryPrev->DataSet()) return String();
  return FvxQueryPrev->DataSet()->Name() + u"." + FFieldName;
}

void TvxQueryColumn::Assign(const TPersistent* Source) {
  const auto* s = dynamic_cast<const TvxQueryColumn*>(Source);
  if (!s) {
    TCollectionItem::Assign(Source);
    return;
  }
  if (s == this) return;
  FAlignment = s->FAlignment;
  FFieldName = s->FFieldName;
  FFieldType = s->FFieldType;
  FFontProps->Assign(s->FFontProps.get());
  FGroupNewPage = s->FGroupNewPage;
  FGrouping = s->FGrouping;
  FGroupSumCaption = s->FGroupSumCaption;
  FSumPrint = s->FSumPrint;
  FTitleAlignment = s->FTitleAlignment;
  FTitleCaption = s->FTitleCaption;
  FTitleFontProps->Assign(s->FTitleFontProps.get());
  FWidth = s->FWidth;
  FHorzSpace = s->FHorzSpace;
  FContValuesPrint = s->FContValuesPrint;
  FBarcode = s->FBarcode;
}

// Collection ------------------------------------------------------------------------------

TvxQueryColumns::TvxQueryColumns(TvxQueryPrev* vxQueryPrev)
    : TCollection(TCollection::ItemClass<TvxQueryColumn>()), FvxQueryPrev(vxQueryPrev) {}

TvxQueryColumns::~TvxQueryColumns() {
  // Items are freed while the collection still knows its report.
  Clear();
}

TvxQueryColumn* TvxQueryColumns::Add() {
  return static_cast<TvxQueryColumn*>(TCollection::Add());
}

TvxQueryColumn* TvxQueryColumns::Items(int Index) const {
  return static_cast<TvxQueryColumn*>(TCollection::Items(Index));
}

TPersistent* TvxQueryColumns::GetOwner() const { return FvxQueryPrev; }

// Columns made from the dataset's fields ------------------------------------------------------

std::vector<Integer> vx::query::MadeColumnWidths(int DefinedColumns, bool DataSetOpen,
                                                 const std::vector<TFieldWidths>& Fields,
                                                 Integer DigitWidth, Integer HorzSpace,
                                                 Integer Available) {
  std::vector<Integer> widths;
  if (DefinedColumns > 0 || !DataSetOpen) return widths;
  for (const TFieldWidths& f : Fields) {
    Integer w = std::max(f.DisplayChars * DigitWidth, f.TitleWidth) + 2 * HorzSpace;
    if (Available > 0) w = std::min(w, Available);
    widths.push_back(w);
  }
  return widths;
}

void TvxQueryPrev::MakeFieldColumns() {
  // A new column's space between its text and its sides.
  constexpr Integer kHorzSpace = 8;
  const bool open = FDataSet->Active();
  std::vector<query::TFieldWidths> fields;
  Integer digit = 0;
  if (FColumns->Count() == 0 && open && FDataSet->FieldCount() > 0) {
    // Measured in the report's font, whose heights are tenths of a millimetre like the page.
    TMetafile scratch;
    TMetafileCanvas measure(scratch);
    measure.Font().Assign(*FDefaultFont);
    measure.Font().SetHeight(FDefaultFont->Height());
    digit = measure.TextWidth(u"0");
    for (int i = 0; i < FDataSet->FieldCount(); ++i) {
      const TField& f = *FDataSet->Fields(i);
      fields.push_back({f.DisplayWidth(), measure.TextWidth(f.DisplayLabel())});
    }
  }
  const std::vector<Integer> widths =
      query::MadeColumnWidths(FColumns->Count(), open, fields, digit, kHorzSpace,
                              PaperWidth() - LeftMargin() - RightMargin());
  for (size_t i = 0; i < widths.size(); ++i) {
    TvxQueryColumn& c = *FColumns->Add();
    // Bound like a column a designer adds: the field's label centred as the title, the
    // field's alignment (numbers to the right) and type.
    c.SetFieldName(FDataSet->Fields(static_cast<int>(i))->FieldName());
    c.SetHorzSpace(kHorzSpace);
    c.SetWidth(widths[i]);
  }
}
