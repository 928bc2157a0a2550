// Quorvik: sales lines grouped by company and part, a new page for every company, subtotals
// and a grand total, approval stamps on the first page, header, footer and page numbers.
#pragma once
#include <string_view>

#include "platform/data/Query.h"
#include "platform/ui/MainForm.h"
#include "vxQueryPrev/vxQueryPrev.h"

// The unit's name scopes its form class, as each program's unit does.
namespace QuorvikUnit {

// The stored form, QuorvikUnit.txt, compiled in.
extern const std::string_view kStoredForm;

class TForm1 : public vx::TMainForm {
 public:
  // Reads the stored form (QuorvikUnit.txt) and binds the handlers.
  explicit TForm1(TComponent* AOwner);

  TButton* Button1 = nullptr;
  TQuery* Query1 = nullptr;
  TvxQueryPrev* vxQueryPrev1 = nullptr;

  void Button1Click(TObject* Sender);
  void vxQueryPrev1ReportStart(TObject* Sender, Integer& YPos);
  void vxQueryPrev1Header(TObject* Sender, Integer Page, Integer YPos);
  void vxQueryPrev1Footer(TObject* Sender, Integer Page, Integer YPos);
  void vxQueryPrev1BeforeView(TObject* Sender, Integer Page);
  void vxQueryPrev1BeforePrintCell(TObject* Sender, TRect Rect, Integer ACol, Integer ARow,
                                   Integer PageRow, String& Text, bool fDataRow);
};

}  // namespace QuorvikUnit
