// A program's main window as a stored form: the properties a main window keeps in its stored
// form, and the push buttons on it. The class is Qt-free, so a program's form unit is too;
// the Qt window exists only while Run shows it, which lets a form be created, read from its
// stored form and clicked by code without a display.
#pragma once
#include <memory>

#include "platform/core/Classes.h"
#include "platform/core/Events.h"
#include "platform/graphics/Graphics.h"
#include "platform/graphics/PersistentGraphics.h"

class TButton : public TComponent {
 public:
  explicit TButton(TComponent* AOwner) : TComponent(AOwner) {}

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  Integer Left() const { return FLeft; }
  void SetLeft(Integer v) { FLeft = v; }
  Integer Top() const { return FTop; }
  void SetTop(Integer v) { FTop = v; }
  Integer Width() const { return FWidth; }
  void SetWidth(Integer v) { FWidth = v; }
  Integer Height() const { return FHeight; }
  void SetHeight(Integer v) { FHeight = v; }
  Integer TabOrder() const { return FTabOrder; }
  void SetTabOrder(Integer v) { FTabOrder = v; }

  // Raises OnClick, as a press of the button does.
  void Click();
  TNotifyEvent OnClick;

  void DeclareProperties(TPropertyList& props) override;

 private:
  String FCaption;
  Integer FLeft = 0, FTop = 0, FWidth = 75, FHeight = 25, FTabOrder = -1;
};

namespace vx {

// HorzScrollBar / VertScrollBar of a form: only whether it shows.
class TScrollBarProperties : public TPersistent {
 public:
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  bool FVisible = true;
};

class TMainForm : public TComponent {
 public:
  explicit TMainForm(TComponent* AOwner);
  ~TMainForm() override;

  const String& Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  Integer Left() const { return FLeft; }
  void SetLeft(Integer v) { FLeft = v; }
  Integer Top() const { return FTop; }
  void SetTop(Integer v) { FTop = v; }
  Integer ClientWidth() const { return FClientWidth; }
  void SetClientWidth(Integer v) { FClientWidth = v; }
  Integer ClientHeight() const { return FClientHeight; }
  void SetClientHeight(Integer v) { FClientHeight = v; }
  // biSystemMenu 1, biMinimize 2, biMaximize 4, biHelp 8.
  uint32_t BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(uint32_t v) { FBorderIcons = v; }
  TColor Color() const { return FColor; }
  void SetColor(TColor v) { FColor = v; }
  TFont& Font() const { return *FFont; }
  // The platform's position numbers: 0 poDesigned .. 4 poScreenCenter, 5 poDesktopCenter,
  // 6 poMainFormCenter, 7 poOwnerFormCenter (the component headers name them).
  Integer Position() const { return FPosition; }
  void SetPosition(Integer v) { FPosition = v; }
  bool Scaled() const { return FScaled; }
  void SetScaled(bool v) { FScaled = v; }
  Integer PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer v) { FPixelsPerInch = v; }
  Integer TextHeight() const { return FTextHeight; }
  void SetTextHeight(Integer v) { FTextHeight = v; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  void SetOldCreateOrder(bool v) { FOldCreateOrder = v; }
  TScrollBarProperties* HorzScrollBar() const { return FHorzScrollBar.get(); }
  TScrollBarProperties* VertScrollBar() const { return FVertScrollBar.get(); }
  vx::TFontProperties* FontProperties() const { return FFontProps.get(); }

  // Shows the window (centred on the screen for the centred positions) and runs the
  // application's message loop until the window closes. Needs the Qt application object.
  int Run();

  void DeclareProperties(TPropertyList& props) override;

 private:
  String FCaption;
  Integer FLeft = 0, FTop = 0, FClientWidth = 0, FClientHeight = 0;
  uint32_t FBorderIcons = 0x7;
  TColor FColor = clBtnFace;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<vx::TFontProperties> FFontProps;
  Integer FPosition = 2;  // poDefaultPosOnly
  bool FScaled = true;
  Integer FPixelsPerInch = 96, FTextHeight = 0;
  bool FOldCreateOrder = true;
  std::unique_ptr<TScrollBarProperties> FHorzScrollBar, FVertScrollBar;
};

// Makes TButton known to the stream reader by its stored class name.
void RegisterFormClasses();

}  // namespace vx
