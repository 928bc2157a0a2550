/*
 * Declares the published properties of the form classes and shows a main form as a Qt window.
 * DeclareProperties lists, class by class, each property's name, accessors and default. Run turns
 * the form's fields and its TButton components into a fixed-size window with push buttons, then
 * blocks in a local event loop until the window is closed. An exception a button's handler throws
 * is shown in a message box through DialogHandler and does not leave Run.
 */
#include "platform/ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "platform/core/QtText.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/System.h"

using namespace vx;

void TButton::Click() {
  // A button without an OnClick handler does nothing when clicked.
  if (OnClick) OnClick(this);
}

void TButton::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  using T = TButton;
  props.Integer("Left", &T::Left, &T::SetLeft);
  props.Integer("Top", &T::Top, &T::SetTop);
  props.Integer("Width", &T::Width, &T::SetWidth);
  props.Integer("Height", &T::Height, &T::SetHeight);
  props.String("Caption", &T::Caption, &T::SetCaption);
  props.Integer("TabOrder", &T::TabOrder, &T::SetTabOrder);
}

void TScrollBarProperties::DeclareProperties(TPropertyList& props) {
  using T = TScrollBarProperties;
  props.Boolean("Visible", &T::Visible, &T::SetVisible, true);
}

TMainForm::TMainForm(TComponent* AOwner)
    : TComponent(AOwner),
      FFont(std::make_unique<TFont>()),
      FFontProps(std::make_unique<TFontProperties>(*FFont)),
      FHorzScrollBar(std::make_unique<TScrollBarProperties>()),
      FVertScrollBar(std::make_unique<TScrollBarProperties>()) {}

TMainForm::~TMainForm() = default;

void TMainForm::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  using T = TMainForm;
  props.Integer("Left", &T::Left, &T::SetLeft);
  props.Integer("Top", &T::Top, &T::SetTop);
  // Bit i of the set stands for the i-th name, as Run reads it: 0x1 the system menu, 0x2 minimize,
  // 0x4 maximize; the default 0x7 sets all three but help.
  props.Set("BorderIcons", &T::BorderIcons, &T::SetBorderIcons,
            {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"}, 0x7);
  props.String("Caption", &T::Caption, &T::SetCaption);
  props.Integer("ClientHeight", &T::ClientHeight, &T::SetClientHeight);
  props.Integer("ClientWidth", &T::ClientWidth, &T::SetClientWidth);
  props.Integer("Color", &T::Color, &T::SetColor, clBtnFace).Idents(ColorIdents());
  props.Object("Font", &T::FontProperties);
  props.Object("HorzScrollBar", &T::HorzScrollBar);
  props.Object("VertScrollBar", &T::VertScrollBar);
  props.Boolean("OldCreateOrder", &T::OldCreateOrder, &T::SetOldCreateOrder, true);
  // The default 2 is the index of poDefaultPosOnly, and Run compares FPosition against these
  // indices.
  props.Enum("Position", &T::Position, &T::SetPosition,
             {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter",
              "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"},
             2);
  props.Boolean("Scaled", &T::Scaled, &T::SetScaled, true);
  props.Integer("PixelsPerInch", &T::PixelsPerInch, &T::SetPixelsPerInch);
  props.Integer("TextHeight", &T::TextHeight, &T::SetTextHeight);
}

namespace {

// The Qt window of a main form: closing it ends Run.
class TMainWindow : public QWidget {
 public:
  explicit TMainWindow(QEventLoop& loop) : loop_(loop) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Accepting lets the window close, and quitting the loop makes loop.exec in Run return.
    e->accept();
    loop_.quit();
  }

 private:
  QEventLoop& loop_;
};

// What the application does with an error a handler raises: shows its message and carries on,
// so a failed query ends only the operation that ran it, never the program.
void ClickShowingErrors(TButton& b) {
  try {
    b.Click();
  } catch (const std::exception& e) {
    TMessageBoxRequest box;
    box.Text = FromUtf8(e.what());
    box.Caption = Application::Title();
    box.Icon = TMsgIcon::Error;
    DialogHandler().MessageBox(box);
  }
}

}  // namespace

int TMainForm::Run() {
  // The loop and the window are locals, so the window and its push buttons, which are its
  // children, go when Run returns.
  QEventLoop loop;
  TMainWindow window(loop);
  window.setWindowTitle(ToQString(FCaption));
  // CustomizeWindowHint drops the default title-bar buttons, so only the bits of FBorderIcons
  // below add any back.
  Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
  if (FBorderIcons & 0x1) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (FBorderIcons & 0x2) flags |= Qt::WindowMinimizeButtonHint;
  if (FBorderIcons & 0x4) flags |= Qt::WindowMaximizeButtonHint;
  window.setWindowFlags(flags);
  // The window is fixed at the client size, so the user cannot resize it.
  window.setFixedSize(FClientWidth, FClientHeight);
  QFont font = window.font();
  // A negative font height is taken as a pixel size by its magnitude, -13 giving 13 px; zero or a
  // positive height falls back to 12 px.
  font.setPixelSize(FFont->Height() < 0 ? -FFont->Height() : 12);
  window.setFont(font);
  for (int i = 0; i < ComponentCount(); ++i) {
    // Only the form's own components that are TButton get a push button; all others are skipped.
    auto* b = dynamic_cast<TButton*>(Components(i));
    if (!b) continue;
    auto* button = new QPushButton(ToQString(b->Caption()), &window);
    button->setGeometry(b->Left(), b->Top(), b->Width(), b->Height());
    QObject::connect(button, &QPushButton::clicked, [b] { ClickShowingErrors(*b); });
  }
  // The main form has no owner form to centre on: the centred positions use the screen.
  if (FPosition >= 4) {
    // Positions 4 and up centre the client size in the primary screen's available area; with a
    // centre of 960,520 and a 400x300 form the window moves to 760,370. Without a screen Qt places
    // it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      window.move(area.center() - QPoint(FClientWidth / 2, FClientHeight / 2));
    }
  } else if (FPosition == 0) {
    // Only poDesigned uses the stored Left and Top; positions 1 to 3 leave placement to Qt.
    window.move(FLeft, FTop);
  }
  window.show();
  // Returns the loop's exit code, which is 0 when closing the window quits it.
  return loop.exec();
}

void vx::RegisterFormClasses() {
  // The static's initializer runs once, so TButton is registered once however often this is
  // called.
  static const bool once = [] {
    RegisterClass<TButton>("TButton");
    return true;
  }();
  (void)once;
}
