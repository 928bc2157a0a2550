// Small components that exercise every property kind and the extra-value mechanism.
#pragma once
#include <string>
#include <memory>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Streams.h"

enum TTestAlign { taNone, taTop, taBottom };
// The values are bit positions, not masks: Styles stores 1u << tsBold and so on.
enum TTestStyle { tsBold, tsItalic, tsUnderline };

// A sub-object stored as "Font.Xxx".
class TTestFont : public TPersistent {
 public:
  int Height() const { return FHeight; }
  void SetHeight(int v) { FHeight = v; }
  String Name() const { return FName; }
  void SetName(const String& v) { FName = v; }
  // Only another TTestFont copies field by field through its published properties; any other
  // source goes to the base class.
  void Assign(const TPersistent* Source) override {
    if (auto* f = dynamic_cast<const TTestFont*>(Source)) {
      AssignPublishedProperties(*this, *f);
      return;
    }
    TPersistent::Assign(Source);
  }
  void DeclareProperties(TPropertyList& props) override {
    props.Integer("Height", &TTestFont::Height, &TTestFont::SetHeight);
    props.String("Name", &TTestFont::Name, &TTestFont::SetName);
  }

 private:
  int FHeight = -37;
  String FName;
};

class TTestItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  String Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  int Width() const { return FWidth; }
  void SetWidth(int v) { FWidth = v; }
  void DeclareProperties(TPropertyList& props) override {
    props.String("Caption", &TTestItem::Caption, &TTestItem::SetCaption);
    // The last argument, 8, is the same as FWidth's starting value.
    props.Integer("Width", &TTestItem::Width, &TTestItem::SetWidth, 8);
  }

 private:
  String FCaption;
  int FWidth = 8;
};

class TTestPart : public TComponent {
 public:
  // FItems is created with TTestItem as its item class, so Items()->Add() makes TTestItem objects;
  // MakeTestForm's static_cast relies on this.
  explicit TTestPart(TComponent* AOwner)
      : TComponent(AOwner), FItems(TCollection::ItemClass<TTestItem>()) {}

  int Width() const { return FWidth; }
  void SetWidth(int v) {
    FWidth = v;
    // Records whether the most recent SetWidth ran while the component was in the loading state.
    WidthSetWhileLoading = (ComponentState() & csLoading) != 0;
  }
  String Caption() const { return FCaption; }
  void SetCaption(const String& v) { FCaption = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }
  TTestAlign Align() const { return FAlign; }
  void SetAlign(TTestAlign v) { FAlign = v; }
  unsigned Styles() const { return FStyles; }
  void SetStyles(unsigned v) { FStyles = v; }
  double Ratio() const { return FRatio; }
  void SetRatio(double v) { FRatio = v; }
  int Color() const { return FColor; }
  void SetColor(int v) { FColor = v; }
  TTestPart* Buddy() const { return FBuddy; }
  void SetBuddy(TTestPart* v) {
    // Unregisters from the old buddy and registers with the new one, so Notification can clear
    // FBuddy when the buddy is removed.
    if (FBuddy) FBuddy->RemoveFreeNotification(this);
    FBuddy = v;
    if (v) v->FreeNotification(this);
  }
  // The getter is const, but the property system must edit the embedded font in place, so it
  // returns a mutable pointer.
  TTestFont* Font() const { return const_cast<TTestFont*>(&FFont); }
  TCollection* Items() const { return const_cast<TCollection*>(&FItems); }

  // Extra values: a list of mixed values and a byte block.
  std::vector<int> Values;
  String ValuesText;
  std::vector<uint8_t> Blob;
  // Counts calls so a test can check that Loaded ran exactly once per load.
  int LoadedCalls = 0;
  bool WidthSetWhileLoading = false;
  bool LoadingInLoaded = false;

  void Loaded() override {
    ++LoadedCalls;
    // Records whether csLoading was still set when Loaded ran.
    LoadingInLoaded = (ComponentState() & csLoading) != 0;
    TComponent::Loaded();
  }
  void DeclareProperties(TPropertyList& props) override {
    TComponent::DeclareProperties(props);
    using T = TTestPart;
    props.Integer("Width", &T::Width, &T::SetWidth);
    props.String("Caption", &T::Caption, &T::SetCaption);
    props.Boolean("Visible", &T::Visible, &T::SetVisible, true);
    // The names are in the same order as the TTestAlign values, so each name's position is its
    // value.
    props.Enum("Align", &T::Align, &T::SetAlign, {"taNone", "taTop", "taBottom"}, taNone);
    // The names are in bit order, matching the TTestStyle bit positions.
    props.Set("Styles", &T::Styles, &T::SetStyles, {"tsBold", "tsItalic", "tsUnderline"}, 0);
    props.Float("Ratio", &T::Ratio, &T::SetRatio);
    // 255 has the identifier clRed, which MakeTestForm's SetColor(255) uses.
    props.Integer("Color", &T::Color, &T::SetColor, 0).Idents({{"clRed", 255}});
    props.Component("Buddy", &T::Buddy, &T::SetBuddy);
    props.Object("Font", &T::Font);
    props.Collection("Items", &T::Items);
  }
  void DefineProperties(TFiler& Filer) override {
    TComponent::DefineProperties(Filer);
    // ValueList is stored as one list: the text first, then each integer. The reader consumes the
    // list in the same order the writer produced it.
    Filer.DefineProperty(
        "ValueList",
        [this](TReader& r) {
          // Cleared first, so that reading into a component that already holds values replaces
          // them instead of appending.
          Values.clear();
          r.ReadListBegin();
          ValuesText = r.ReadString();
          while (!r.EndOfList()) Values.push_back(static_cast<int>(r.ReadInteger()));
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          w.WriteListBegin();
          w.WriteString(ValuesText);
          for (int v : Values) w.WriteInteger(v);
          w.WriteListEnd();
        },
        !Values.empty());
    // The final true writes the Blob property even when the block is empty.
    Filer.DefineBinaryProperty(
        "Blob", [this](std::span<const uint8_t> b) { Blob.assign(b.begin(), b.end()); },
        [this](TBytes& out) { out.insert(out.end(), Blob.begin(), Blob.end()); }, true);
  }

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    // Drops the pointer when the buddy is removed, so Buddy() never returns a removed component.
    if (Operation == opRemove && AComponent == FBuddy) FBuddy = nullptr;
  }

 private:
  int FWidth = 0;
  String FCaption;
  bool FVisible = true;
  TTestAlign FAlign = taNone;
  unsigned FStyles = 0;
  double FRatio = 0;
  int FColor = 0;
  TTestPart* FBuddy = nullptr;
  TTestFont FFont;
  TCollection FItems;
};

inline void RegisterTestClasses() { RegisterClass<TTestPart>("TTestPart"); }

// Form1 owning Part1 (all values set) and Part2 (referred to by Part1).
inline std::unique_ptr<TTestPart> MakeTestForm() {
  // Registration comes first so that a stream naming TTestPart can later be read back.
  RegisterTestClasses();
  // The form has no owner; the caller holds it through the unique_ptr.
  auto form = std::make_unique<TTestPart>(nullptr);
  form->SetName(u"Form1");
  // Both parts are given the form as their owner.
  auto* p1 = new TTestPart(form.get());
  p1->SetName(u"Part1");
  auto* p2 = new TTestPart(form.get());
  p2->SetName(u"Part2");
  p1->SetWidth(2099);
  p1->SetCaption(u"自動給紙選択");
  p1->SetVisible(false);
  p1->SetAlign(taBottom);
  p1->SetStyles((1u << tsBold) | (1u << tsUnderline));
  p1->SetRatio(2969.0 / 2099.0);
  p1->SetColor(255);
  p1->SetTag(-5);
  // Part1 asks for Part2's free notification through SetBuddy.
  p1->SetBuddy(p2);
  p1->Font()->SetHeight(-29);
  p1->Font()->SetName(u"ＭＳ Ｐゴシック");
  // Add returns the new item; the cast is valid because of FItems' item class.
  auto* item = static_cast<TTestItem*>(p1->Items()->Add());
  item->SetCaption(u"Cost");
  item->SetWidth(211);
  // The second item keeps its default caption and width.
  p1->Items()->Add();
  p1->Values = {2099, 30, 9};
  p1->ValuesText = u"A4 210 x 297 mm";
  // Includes 0 and 0xFF so that both byte extremes go through the byte block.
  p1->Blob = {0, 1, 2, 0xFF};
  return form;
}
