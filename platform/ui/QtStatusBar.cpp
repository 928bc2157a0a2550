// The status bar of the Qt preview window: the logic's two panels, the find status, the notice
// of where a file went, the progress of long work with its cancel button, and the zoom. Work
// done while the window is hidden shows its progress in a small window of its own.
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>

#include "platform/ui/QtPreviewForm.h"

namespace vx::qtpreview {

namespace {
constexpr int kStatusBarHeight = 26;
}  // namespace

QWidget* QtPreviewForm::BuildStatusBar() {
  status = new QStatusBar(this);
  status->setFixedHeight(kStatusBarHeight);
  panel0 = new QLabel(status);
  panel0->setFixedWidth(300);
  panel1 = new QLabel(status);
  panel1->setFixedWidth(50);
  // Panel texts are shown as given, spaces included.
  panel0->setTextFormat(Qt::PlainText);
  panel1->setTextFormat(Qt::PlainText);
  status->addWidget(panel0);
  status->addWidget(panel1);
  findStatus = new QLabel(status);
  findStatus->setTextFormat(Qt::PlainText);
  findStatus->hide();
  status->addWidget(findStatus);
  // Where a file went: as long as the room allows, whole in its tool tip.
  notice = new QLabel(status);
  notice->setTextFormat(Qt::PlainText);
  notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  notice->hide();
  status->addWidget(notice, 1);
  BuildProgress();
  zoom = new QLabel(status);
  zoom->setTextFormat(Qt::PlainText);
  status->addPermanentWidget(zoom);
  return status;
}

// The progress bar, its text and the cancel button, hidden until work reports progress.
void QtPreviewForm::BuildProgress() {
  progress = new QProgressBar(status);
  progress->setFixedWidth(160);
  progress->setTextVisible(false);
  progressText = new QLabel(status);
  progressText->setTextFormat(Qt::PlainText);
  cancel = new QPushButton(status);
  cancel->setObjectName(kCancelWorkName);
  QObject::connect(cancel, &QPushButton::clicked, cancel, [this] {
    if (events_.CancelClick) events_.CancelClick();
  });
  for (QWidget* wdg : {static_cast<QWidget*>(progressText), static_cast<QWidget*>(progress),
                       static_cast<QWidget*>(cancel)}) {
    status->addPermanentWidget(wdg);
    wdg->hide();
  }
}

void QtPreviewForm::ShowProgressWidgets(bool v) {
  for (QWidget* w : {static_cast<QWidget*>(progress), static_cast<QWidget*>(progressText),
                     static_cast<QWidget*>(cancel)})
    w->setVisible(v);
  if (!v && workBox) workBox->hide();
}

void QtPreviewForm::ShowWorkBox() {
  if (!workBox) {
    workBox = new QWidget(this, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                    Qt::WindowCloseButtonHint);
    workBox->setObjectName(kWorkBoxName);
    workBox->setFont(font());
    auto* l = new QHBoxLayout(workBox);
    workText = new QLabel(workBox);
    workText->setTextFormat(Qt::PlainText);
    workText->setMinimumWidth(120);
    workBar = new QProgressBar(workBox);
    workBar->setFixedWidth(200);
    workBar->setTextVisible(false);
    auto* cancelWork = new QPushButton(cancel->text(), workBox);
    cancelWork->setObjectName(kCancelWorkName);
    QObject::connect(cancelWork, &QPushButton::clicked, cancelWork, [this] {
      if (events_.CancelClick) events_.CancelClick();
    });
    l->addWidget(workText);
    l->addWidget(workBar);
    l->addWidget(cancelWork);
  }
  if (workBox->isVisible()) return;
  workBox->setWindowTitle(windowTitle());
  workBox->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    workBox->move(screen->availableGeometry().center() - workBox->rect().center());
  workBox->show();
}

}  // namespace vx::qtpreview
