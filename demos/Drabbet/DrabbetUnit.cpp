#include "DrabbetUnit.h"

#include "DemoForm.h"

namespace DrabbetUnit {

TForm1::TForm1(TComponent* AOwner) : TMainForm(AOwner) {
  demo::ReadStoredForm(*this, kStoredForm);
  Button1 = demo::Child<TButton>(*this, u"Button1");
  Query1 = demo::Child<TQuery>(*this, u"Query1");
  vxQueryPrev1 = demo::Child<TvxQueryPrev>(*this, u"vxQueryPrev1");
  // The component stream keeps no method references: the handler is bound here, as the form
  // designer bound it.
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

void TForm1::Button1Click(TObject* Sender) {
  // The dialog's answer is not consulted: a cancelled setup still previews, on the settings
  // the report already had.
  vxQueryPrev1->vxSetPrinter()->ShowSetupDialog();
  vxQueryPrev1->Preview();
}

}  // namespace DrabbetUnit
