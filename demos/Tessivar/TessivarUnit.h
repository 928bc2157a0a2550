// Tessivar: a customer list whose cells the program paints itself: grey title cells, green
// Company cells, and the postal code and the address as two lines in one Addr1 cell.
#pragma once
#include <string_view>

#include "platform/data/Query.h"
#include "platform/ui/MainForm.h"
#include "vxQueryPrev/vxQueryPrev.h"

// The unit's name scopes its form class, as each program's unit does.
namespace TessivarUnit {

// The stored form, TessivarUnit.txt, compiled in.
extern const std::string_view kStoredForm;

class TForm1 : public vx::TMainForm {
 public:
  // Reads the stored form (TessivarUnit.txt) and binds the handlers.
  explicit TForm1(TComponent* AOwner);

  TButton* Button1 = nullptr;
  TQuery* Query1 = nullptr;
  TvxQueryPrev* vxQueryPrev1 = nullptr;

  void Button1Click(TObject* Sender);
  void vxQueryPrev1BeforePrintCell(TObject* Sender, TRect Rect, Integer ACol, Integer ARow,
                                   Integer PageRow, String& Text, bool fDataRow);
};

}  // namespace TessivarUnit
