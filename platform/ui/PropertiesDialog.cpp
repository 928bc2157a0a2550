/*
 * Edits a resolved set of print settings against one printer's driver capabilities in a modal
 * dialog: paper, bin, orientation, copies, collation, resolution, colour, duplex and each driver
 * option get a widget filled from caps and preselected from the settings. The fixed settings are
 * disabled when the driver does not report their device-mode field. On acceptance the widgets'
 * values are written back into the settings; a cancelled dialog returns false and leaves them
 * untouched.
 */
#include "platform/ui/PropertiesDialog.h"
#include "platform/core/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QSpinBox>
#include <QString>
#include "platform/ui/DialogParts.h"
#include "platform/ui/Dialogs.h"

using namespace vx;
using vx::dialog::Combo;
using vx::dialog::Select;

bool vx::RunDocumentPropertiesDialog(StringView printer, const TDriverCaps& caps,
                                     TResolvedSettings& s) {
  QDialog dlg;
  dlg.setWindowTitle(ToQString(printer) + QStringLiteral(" のプロパティ"));
  auto* form = new QFormLayout(&dlg);

  QComboBox* paper = Combo(dlg, "paper");
  for (const auto& p : caps.Papers) paper->addItem(ToQString(p.Name), int(p.Number));
  // A user-defined paper gets an entry of its own; its sizes are tenths of a millimetre shown as
  // millimetres, so 2100 x 2970 shows as 210 x 297 mm.
  if (s.Paper.Number == DMPAPER_USER)
    paper->addItem(QStringLiteral("ユーザー定義 %1 x %2 mm").arg(s.Paper.Width / 10.0).arg(s.Paper.Height / 10.0),
                   int(DMPAPER_USER));
  Select(paper, int(s.Paper.Number));
  paper->setEnabled(caps.Fields & DM_PAPERSIZE);
  form->addRow(QStringLiteral("用紙サイズ"), paper);

  QComboBox* source = Combo(dlg, "source");
  for (const auto& b : caps.Bins) source->addItem(ToQString(b.Name), int(b.Number));
  Select(source, int(s.Bin.Number));
  source->setEnabled(caps.Fields & DM_DEFAULTSOURCE);
  form->addRow(QStringLiteral("給紙方法"), source);

  QComboBox* orient = Combo(dlg, "orientation");
  orient->addItem(QStringLiteral("縦"), int(DMORIENT_PORTRAIT));
  orient->addItem(QStringLiteral("横"), int(DMORIENT_LANDSCAPE));
  Select(orient, s.Landscape ? int(DMORIENT_LANDSCAPE) : int(DMORIENT_PORTRAIT));
  orient->setEnabled(caps.Fields & DM_ORIENTATION);
  form->addRow(QStringLiteral("印刷の向き"), orient);

  auto* copies = new QSpinBox(&dlg);
  copies->setObjectName(QStringLiteral("copies"));
  copies->setRange(1, std::max(1, caps.MaxCopies));
  // setValue clamps to the range, so with MaxCopies 0 the box is 1..1 and any copy count shows 1.
  copies->setValue(s.Copies);
  copies->setEnabled(caps.Fields & DM_COPIES);
  form->addRow(QStringLiteral("部数"), copies);

  auto* collate = new QCheckBox(QStringLiteral("部単位で印刷"), &dlg);
  collate->setObjectName(QStringLiteral("collate"));
  collate->setChecked(s.Collate);
  collate->setEnabled(caps.Fields & DM_COLLATE);
  form->addRow(QString(), collate);

  QComboBox* res = Combo(dlg, "resolution");
  // Items carry their index in caps.Resolutions, not the dpi values; only an exact X and Y match
  // is preselected, otherwise the first entry added stays current.
  for (size_t i = 0; i < caps.Resolutions.size(); ++i) {
    const auto& r = caps.Resolutions[i];
    // A square resolution shows one number, such as 600 dpi; others show both, such as 600 x 300
    // dpi.
    res->addItem(r.X == r.Y ? QStringLiteral("%1 dpi").arg(r.X) : QStringLiteral("%1 x %2 dpi").arg(r.X).arg(r.Y),
                 int(i));
    if (r.X == s.Resolution.X && r.Y == s.Resolution.Y) res->setCurrentIndex(int(i));
  }
  res->setEnabled(caps.Fields & DM_PRINTQUALITY);
  form->addRow(QStringLiteral("解像度"), res);

  QComboBox* color = Combo(dlg, "color");
  color->addItem(QStringLiteral("モノクロ"), int(DMCOLOR_MONOCHROME));
  // Without colour capability only monochrome is listed, and the box is disabled as well.
  if (caps.ColorCapable) color->addItem(QStringLiteral("カラー"), int(DMCOLOR_COLOR));
  Select(color, s.Color ? int(DMCOLOR_COLOR) : int(DMCOLOR_MONOCHROME));
  color->setEnabled((caps.Fields & DM_COLOR) && caps.ColorCapable);
  form->addRow(QStringLiteral("カラー"), color);

  QComboBox* duplex = Combo(dlg, "duplex");
  duplex->addItem(QStringLiteral("片面"), int(DMDUP_SIMPLEX));
  if (caps.DuplexCapable) {
    duplex->addItem(QStringLiteral("両面 (長辺とじ)"), int(DMDUP_VERTICAL));
    duplex->addItem(QStringLiteral("両面 (短辺とじ)"), int(DMDUP_HORIZONTAL));
  }
  Select(duplex, s.Duplex);
  duplex->setEnabled((caps.Fields & DM_DUPLEX) && caps.DuplexCapable);
  form->addRow(QStringLiteral("両面印刷"), duplex);

  // Each driver option's combo is kept beside its option so the chosen key can be stored back
  // under the option's key after the dialog.
  std::vector<std::pair<const TDriverOption*, QComboBox*>> extra;
  for (const auto& o : caps.Options) {
    auto* c = new QComboBox(&dlg);
    c->setObjectName(QStringLiteral("option:") + QString::fromStdString(o.Key));
    for (const auto& ch : o.Choices) c->addItem(ToQString(ch.Label), QString::fromStdString(ch.Key));
    auto it = s.Options.find(o.Key);
    // A choice already stored in the settings wins over the option's default.
    Select(c, QString::fromStdString(it != s.Options.end() ? it->second : o.Default));
    form->addRow(ToQString(o.Label), c);
    extra.emplace_back(&o, c);
  }

  dialog::AddOkCancel(dlg, form);

  if (DialogHandler().ExecDialog(dlg) != QDialog::Accepted) return false;

  // Paper and bin are replaced only when the chosen number is one the capabilities resolve;
  // otherwise s.Paper or s.Bin keeps its old value.
  if (const TPaper* p = caps.PaperByNumber(paper->currentData().toInt())) s.Paper = *p;
  if (const TBin* b = caps.BinByNumber(source->currentData().toInt())) s.Bin = *b;
  s.Landscape = orient->currentData().toInt() == DMORIENT_LANDSCAPE;
  s.Copies = copies->value();
  s.Collate = collate->isChecked();
  // With an empty resolution list the data is invalid and toInt gives 0, which fails the bounds
  // check and leaves s.Resolution unchanged.
  int ri = res->currentData().toInt();
  if (ri >= 0 && static_cast<size_t>(ri) < caps.Resolutions.size()) s.Resolution = caps.Resolutions[ri];
  s.Color = color->currentData().toInt() == DMCOLOR_COLOR;
  // Duplex stores the device-mode number itself: simplex, vertical (long edge) or horizontal
  // (short edge).
  s.Duplex = duplex->currentData().toInt();
  // Options are written by key, so every option the driver lists gets an entry even when the
  // settings had none for it.
  for (auto& [o, c] : extra) s.Options[o->Key] = c->currentData().toString().toStdString();
  return true;
}
