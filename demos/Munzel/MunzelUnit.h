// Munzel: sales lines grouped by company, with subtotals of two columns and a grand total.
#pragma once
#include <string_view>

#include "platform/data/Query.h"
#include "platform/ui/MainForm.h"
#include "vxQueryPrev/vxQueryPrev.h"

// The unit's name scopes its form class, as each program's unit does.
namespace MunzelUnit {

// The stored form, MunzelUnit.txt, compiled in.
extern const std::string_view kStoredForm;

class TForm1 : public vx::TMainForm {
 public:
  // Reads the stored form (MunzelUnit.txt) and binds the handlers.
  explicit TForm1(TComponent* AOwner);

  TButton* Button1 = nullptr;
  TQuery* Query1 = nullptr;
  TvxQueryPrev* vxQueryPrev1 = nullptr;

  void Button1Click(TObject* Sender);

};

}  // namespace MunzelUnit
