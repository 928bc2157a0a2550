// The stored form of the list report and its columns, and the class registration.
#include "vxQueryPrev/vxQueryPrev.h"

using namespace vx;

// The static's initializer runs only on the first call, so the constructor can call this for every
// new report while the three classes are registered just once.
void vx::RegisterQueryPrevClasses() {
  static const bool once = [] {
    RegisterClass<TvxQueryPrev>("TvxQueryPrev");
    RegisterClass<TvxQueryColumns>("TvxQueryColumns");
    RegisterClass<TvxQueryColumn>("TvxQueryColumn");
    return true;
  }();
  (void)once;
}

namespace {
// Shared by Alignment and TitleAlignment, so both properties store the same names.
const std::vector<std::string> kAlignments = {"taLeftJustify", "taRightJustify", "taCenter"};
}

void TvxQueryColumn::DeclareProperties(TPropertyList& props) {
  TCollectionItem::DeclareProperties(props);
  using T = TvxQueryColumn;
  props.Enum("Alignment", &T::Alignment, &T::SetAlignment, kAlignments);
  props.String("FieldName", &T::FieldName, &T::SetFieldName);
  props.Object("Font", &T::FontProperties);
  props.Boolean("GroupNewPage", &T::GroupNewPage, &T::SetGroupNewPage);
  props.Boolean("Grouping", &T::Grouping, &T::SetGrouping);
  props.String("GroupSumCaption", &T::GroupSumCaption, &T::SetGroupSumCaption);
  props.Boolean("SumPrint", &T::SumPrint, &T::SetSumPrint);
  props.Enum("TitleAlignment", &T::TitleAlignment, &T::SetTitleAlignment, kAlignments);
  props.String("TitleCaption", &T::TitleCaption, &T::SetTitleCaption);
  props.Object("TitleFont", &T::TitleFontProperties);
  props.Integer("Width", &T::Width, &T::SetWidth);
  // As with Barcode below, the last argument is the default, and a value equal to it is left out
  // of the stored form.
  props.Integer("HorzSpace", &T::HorzSpace, &T::SetHorzSpace, 8);
  props.Boolean("ContValuesPrint", &T::ContValuesPrint, &T::SetContValuesPrint, true);
  // Written only when set, so forms without barcodes are stored as before.
  props.Enum("Barcode", &T::Barcode, &T::SetBarcode,
             {"bcNone", "bcEan13", "bcEan8", "bcUpcA", "bcCode128", "bcGs1_128", "bcCode39",
              "bcCodabar", "bcItf", "bcQrCode", "bcCustomer"},
             vx::bcNone);
}

void TvxQueryPrev::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  DeclareReportProperties(props);
  using T = TvxQueryPrev;
  props.Component("DataSet", &T::DataSet, &T::SetDataSet);
  props.Collection("Columns", &T::Columns);
  props.Integer("CellHeight", &T::CellHeight, &T::SetCellHeight);
  props.Integer("RowCount", &T::RowCount, &T::SetRowCount);
  // These names must stay in the order of the constructor's pen array, because the loop index
  // picks the pen: index 0 is the frame's horizontal line and index 5 the total's end line.
  const char* pens[6] = {"FrameHorzLine", "FrameVertLine", "CellHorzLine",
                         "CellVertLine", "TotalTopHorzLine", "TotalEndHorzLine"};
  // Each pen is declared by hand as a read-only object property, so its settings are stored
  // through the pen's properties object rather than replaced.
  for (int i = 0; i < 6; ++i) {
    TPropInfo p;
    p.Name = pens[i];
    p.Kind = TPropKind::Object;
    // The index is captured by value so each property keeps its own pen; PenProperties counts from
    // 1, as SetPen does, hence i + 1.
    p.GetObj = [i](const TPersistent& o) -> TPersistent* {
      return static_cast<const T&>(o).PenProperties(i + 1);
    };
    props.Add(std::move(p));
  }
  props.Integer("TotalCaptionPos", &T::TotalCaptionPos, &T::SetTotalCaptionPos);
  props.Object("TotalCaptionFont", &T::TotalCaptionFontProperties);
  props.Boolean("TotalPrint", &T::TotalPrint, &T::SetTotalPrint);
  props.String("TotalCaption", &T::TotalCaption, &T::SetTotalCaption);
  props.Enum("TotalPrintType", &T::TotalPrintType, &T::SetTotalPrintType, {"TypeA", "TypeB"});
}
