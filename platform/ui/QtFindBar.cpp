// The find bar of the Qt preview window, above the status bar: the text, the two directions,
// the kana choice and the close button. What a search finds is the logic's business.
#include <QGuiApplication>
#include <QHBoxLayout>

#include "platform/core/QtText.h"
#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

// Built hidden, with every widget a child of findBar; each handler in events_ may be unset and is
// checked before it is called.
QWidget* QtPreviewForm::BuildFindBar() {
  findBar = new QWidget(this);
  auto* fl = new QHBoxLayout(findBar);
  fl->setContentsMargins(6, 2, 6, 2);
  findLabel = new QLabel(findBar);
  findEdit = new QLineEdit(findBar);
  findEdit->setMinimumWidth(220);
  findPrev = new QPushButton(findBar);
  findNext = new QPushButton(findBar);
  findKana = new QCheckBox(findBar);
  findClose = new QPushButton(findBar);
  fl->addWidget(findLabel);
  fl->addWidget(findEdit);
  fl->addWidget(findPrev);
  fl->addWidget(findNext);
  fl->addWidget(findKana);
  // The stretch pushes the close button to the bar's right end.
  fl->addStretch(1);
  fl->addWidget(findClose);
  findBar->hide();
  // Back selects a backward search; the text and kana choice are read when the request is made,
  // not when the bar was built.
  auto request = [this](bool back) {
    if (events_.FindRequest)
      events_.FindRequest(FromQString(findEdit->text()), findKana->isChecked(), back);
  };
  QObject::connect(findEdit, &QLineEdit::returnPressed, findEdit, [this, request] {
    // Enter searches forward and Shift+Enter backward, judged by the modifiers held when the
    // signal is handled.
    request(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
  });
  QObject::connect(findEdit, &QLineEdit::textChanged, findEdit, [this](const QString& t) {
    if (events_.FindTextChanged) events_.FindTextChanged(FromQString(t));
  });
  QObject::connect(findNext, &QPushButton::clicked, findNext, [request] { request(false); });
  QObject::connect(findPrev, &QPushButton::clicked, findPrev, [request] { request(true); });
  // A changed kana choice is reported as the same text changed, so the logic considers the search
  // again under the new choice.
  QObject::connect(findKana, &QCheckBox::toggled, findKana, [this](bool) {
    if (events_.FindTextChanged) events_.FindTextChanged(FromQString(findEdit->text()));
  });
  QObject::connect(findClose, &QPushButton::clicked, findClose, [this] {
    if (events_.FindBarClosed) events_.FindBarClosed();
  });
  return findBar;
}

}  // namespace vx::qtpreview
