// Drabbet: a wide sales list without totals; the printer and paper setup dialog opens before
// every preview, and the report keeps the columns that fit the chosen paper.
#pragma once
#include <string_view>

#include "platform/data/Query.h"
#include "platform/ui/MainForm.h"
#include "vxQueryPrev/vxQueryPrev.h"

// The unit's name scopes its form class, as each program's unit does.
namespace DrabbetUnit {

// The stored form, DrabbetUnit.txt, compiled in.
extern const std::string_view kStoredForm;

class TForm1 : public vx::TMainForm {
 public:
  // Reads the stored form (DrabbetUnit.txt) and binds the handlers.
  explicit TForm1(TComponent* AOwner);

  TButton* Button1 = nullptr;
  TQuery* Query1 = nullptr;
  TvxQueryPrev* vxQueryPrev1 = nullptr;

  void Button1Click(TObject* Sender);

};

}  // namespace DrabbetUnit
