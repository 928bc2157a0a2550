/*
 * Builds the two export dialogs in Qt: a shared file row, then page and resolution controls or an
 * encoding choice, then OK and Cancel, run through DialogHandler so that tests can answer them. A
 * folder kept in a function-local static joins the calls: ExportFolder offers it, and FinishedName
 * resolves the typed name against it and stores the result's folder back, so each accepted export
 * moves the next one's default. Choice supplies the initial values and is written only when the
 * dialog is accepted with a non-empty name.
 */
#include "platform/ui/ExportDialog.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>

#include "platform/core/QtText.h"
#include "platform/ui/Dialogs.h"

using namespace vx;

namespace {
// The folder of the last export, for this process only: the system keeps no settings of its
// own between runs.
String& LastFolder() {
  // Empty until an accepted export or SetExportFolder stores a folder.
  static String folder;
  return folder;
}

// The file row: the name offered in the export folder, and a button that opens the file dialog.
QLineEdit* AddFileRow(QDialog& dialog, QFormLayout* form, const QString& caption,
                      const QString& label, const QString& browseText, const QString& suffix,
                      const QDir& folder, const String& offered) {
  // An absolute offered name stays as it is; a bare or relative one is placed under the export
  // folder.
  auto* file = new QLineEdit(QDir::toNativeSeparators(folder.absoluteFilePath(ToQString(offered))));
  file->setObjectName("fileName");
  file->setMinimumWidth(320);
  auto* browse = new QPushButton(browseText);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file, 1);
  fileRow->addWidget(browse);
  form->addRow(label, fileRow);
  QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, file, caption, suffix] {
    // The filter comes from the suffix, "pdf" giving "PDF (*.pdf)", and the text in the row is the
    // starting name.
    const QString chosen = QFileDialog::getSaveFileName(&dialog, caption, file->text(),
                                                        suffix.toUpper() + " (*." + suffix + ")");
    // A cancelled file dialog returns an empty string, which leaves the typed name untouched.
    if (!chosen.isEmpty()) file->setText(chosen);
  });
  return file;
}

// The name typed in, with the suffix, made absolute in the export folder, which it becomes for
// the next export; empty when nothing was typed.
QString FinishedName(const QLineEdit* file, const QDir& folder, const QString& suffix) {
  QString name = file->text().trimmed();
  // Whitespace-only input counts as nothing typed, and the caller then reports the dialog as not
  // accepted.
  if (name.isEmpty()) return name;
  // The suffix test ignores case: "Report.PDF" stays as it is, "report" becomes "report.pdf" and
  // "report.txt" becomes "report.txt.pdf".
  if (!name.endsWith("." + suffix, Qt::CaseInsensitive)) name += "." + suffix;
  // A relative name is joined to the export folder, and cleanPath folds ".." and doubled
  // separators: with the folder /home/u/Docs, "../out/a" becomes /home/u/out/a.pdf.
  name = QDir::cleanPath(folder.absoluteFilePath(name));
  // The folder is stored when the name is settled, before the caller writes the file.
  SetExportFolder(FromQString(QFileInfo(name).absolutePath()));
  return name;
}

}  // namespace

String vx::ExportFolder() {
  if (!LastFolder().empty()) return LastFolder();
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // An empty documents location, or one that is not an existing directory, falls back to the home
  // folder.
  if (docs.isEmpty() || !QFileInfo(docs).isDir()) docs = QDir::homePath();
  return FromQString(QDir::cleanPath(docs));
}

void vx::SetExportFolder(const String& Folder) {
  // Paths are stored in cleaned form, so "/tmp//x/" is kept as "/tmp/x".
  LastFolder() = Folder.empty() ? String() : FromQString(QDir::cleanPath(ToQString(Folder)));
}

// Widgets carry object names ("fileName", "allPages", "currentPage", "pageRange", "fromPage",
// "toPage", "dpi") by which tests fill the dialog in.
bool vx::ExecuteExportDialog(const TExportDialogTexts& Texts, const String& Suffix, int PageCount,
                         bool AskDpi, TExportChoice& Choice) {
  QDialog dialog;
  dialog.setWindowTitle(ToQString(Texts.Caption));
  auto* form = new QFormLayout(&dialog);
  const QDir folder(ToQString(ExportFolder()));
  const QString suffix = ToQString(Suffix);
  QLineEdit* file = AddFileRow(dialog, form, ToQString(Texts.Caption), ToQString(Texts.File),
                               ToQString(Texts.Browse), suffix, folder, Choice.FileName);

  auto* group = new QButtonGroup(&dialog);
  auto* all = new QRadioButton(ToQString(Texts.AllPages));
  auto* current = new QRadioButton(ToQString(Texts.CurrentPage));
  auto* range = new QRadioButton(ToQString(Texts.PageRange));
  all->setObjectName("allPages");
  current->setObjectName("currentPage");
  range->setObjectName("pageRange");
  group->addButton(all, 0);
  group->addButton(current, 1);
  group->addButton(range, 2);
  // The button ids equal the values of Choice.Which; a value outside 0..2 finds no button, and no
  // radio starts checked.
  if (auto* b = group->button(Choice.Which)) b->setChecked(true);
  auto* from = new QSpinBox;
  auto* to = new QSpinBox;
  from->setObjectName("fromPage");
  to->setObjectName("toPage");
  // A PageCount of 0 or less still gives the range 1..1, and setValue clamps a From or To outside
  // the range.
  for (QSpinBox* s : {from, to}) s->setRange(1, std::max(1, PageCount));
  from->setValue(Choice.From);
  to->setValue(Choice.To);
  auto* rangeRow = new QHBoxLayout;
  rangeRow->addWidget(range);
  rangeRow->addWidget(from);
  rangeRow->addWidget(new QLabel("-"));
  rangeRow->addWidget(to);
  rangeRow->addStretch();
  form->addRow(all);
  form->addRow(current);
  form->addRow(rangeRow);
  auto* dpi = new QSpinBox;
  dpi->setObjectName("dpi");
  dpi->setRange(10, 600);
  dpi->setValue(Choice.Dpi);
  // The dpi box always exists so that its value can be read back; unasked, it is parented to the
  // dialog and hidden, so it is freed with it, and Choice.Dpi comes back as given, clamped to
  // 10..600.
  if (AskDpi) form->addRow(ToQString(Texts.Dpi), dpi);
  else dpi->setParent(&dialog), dpi->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);

  // Any result but Accepted, a scripted handler's 0 included, returns with Choice untouched.
  if (DialogHandler().ExecDialog(dialog) != QDialog::Accepted) return false;
  const QString name = FinishedName(file, folder, suffix);
  // Accepting with no file name is treated like Cancel.
  if (name.isEmpty()) return false;
  Choice.FileName = FromQString(name);
  // checkedId is -1 when no radio is checked, which becomes 0, all pages.
  Choice.Which = std::max(0, group->checkedId());
  Choice.From = from->value();
  Choice.To = to->value();
  Choice.Dpi = dpi->value();
  return true;
}

// Widgets carry object names ("fileName", "utf8", "shiftJis") by which tests fill it in.
bool vx::ExecuteTableExportDialog(const TTableExportDialogTexts& Texts, const String& Suffix,
                                  bool AskEncoding, TTableExportChoice& Choice) {
  QDialog dialog;
  dialog.setWindowTitle(ToQString(Texts.Caption));
  auto* form = new QFormLayout(&dialog);
  const QDir folder(ToQString(ExportFolder()));
  const QString suffix = ToQString(Suffix);
  QLineEdit* file = AddFileRow(dialog, form, ToQString(Texts.Caption), ToQString(Texts.File),
                               ToQString(Texts.Browse), suffix, folder, Choice.FileName);
  auto* group = new QButtonGroup(&dialog);
  auto* utf8 = new QRadioButton(ToQString(Texts.Utf8));
  auto* shiftJis = new QRadioButton(ToQString(Texts.ShiftJis));
  utf8->setObjectName("utf8");
  shiftJis->setObjectName("shiftJis");
  group->addButton(utf8, 0);
  group->addButton(shiftJis, 1);
  (Choice.ShiftJis ? shiftJis : utf8)->setChecked(true);
  // Both radios are built either way; unasked, they are parented to the dialog and hidden so that
  // they are freed with it.
  if (AskEncoding) {
    auto* row = new QHBoxLayout;
    row->addWidget(utf8);
    row->addWidget(shiftJis);
    row->addStretch();
    form->addRow(ToQString(Texts.Encoding), row);
  } else {
    utf8->setParent(&dialog), utf8->hide();
    shiftJis->setParent(&dialog), shiftJis->hide();
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);

  if (DialogHandler().ExecDialog(dialog) != QDialog::Accepted) return false;
  const QString name = FinishedName(file, folder, suffix);
  if (name.isEmpty()) return false;
  Choice.FileName = FromQString(name);
  // Without the encoding row the answer is UTF-8, whatever Choice.ShiftJis held on entry.
  Choice.ShiftJis = AskEncoding && shiftJis->isChecked();
  return true;
}
