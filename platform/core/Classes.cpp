/*
 * Keeps one process-wide registry of class names, factories, cached property tables and global
 * components, and builds the object model on it. It covers published properties copied by name,
 * owner trees of components with insertion and removal notices, and collections that own their
 * items. A component made while a TConstructionScope is open is owned at once but announced to its
 * owner only when the outermost scope completes. Removal is announced once: from the destroying
 * delete before destruction, or else from the destructor. Free-notification partners hear of it
 * first and the owner last, and owned components are then deleted in creation order.
 */
#include "platform/core/Classes.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <typeindex>

#include "platform/core/Streams.h"

using namespace vx;

namespace {

// Folds only ASCII a–z to upper case, so "Tag" equals "TAG" while every other byte must match
// exactly; property lookup by name uses it.
bool SameNameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Strings of different length are rejected before either is uppercased; otherwise equal UpperCase
// forms decide.
bool SameName(const String& a, const String& b) {
  return a.size() == b.size() && UpperCase(a) == UpperCase(b);
}

// Letters and underscore may appear anywhere, digits only after the first character. For example
// "Edit1" and "_x" pass, while "", "1Edit" and any non-ASCII character fail.
bool IsIdent(const String& s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    bool alpha = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
    bool digit = c >= u'0' && c <= u'9';
    if (!alpha && !(digit && i > 0)) return false;
  }
  return true;
}

struct TClassEntry {
  std::string Name;
  TComponentFactory Factory;
};

// ByUpperName is keyed by the ASCII-uppercased name, so class lookups ignore case. Tables holds
// one lazily built property list per dynamic type, and Globals is the list FindGlobalComponent
// searches.
struct TRegistry {
  std::map<std::type_index, std::string> NamesByType;
  std::map<std::string, TClassEntry> ByUpperName;
  std::map<std::type_index, std::unique_ptr<TPropertyList>> Tables;
  std::vector<TComponent*> Globals;
};

// Never destroyed: components living in static storage unregister after exit begins.
TRegistry& Registry() {
  static TRegistry* r = new TRegistry;
  return *r;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Falls back to the raw type name when demangling fails, then keeps only what follows the last
// "::", so "vx::TFoo" becomes "TFoo".
std::string Demangled(const std::type_info& t) {
  int status = 0;
  char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && d) ? d : t.name();
  std::free(d);
  size_t colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  return name;
}

}  // namespace

// Property table -----------------------------------------------------------------------

bool TPropInfo::IsStored(const TPersistent& obj) const {
  // A StoredRule that says no wins over everything else. Ordinals are written only when they
  // differ from their default, or always when no default is declared. Floats are compared with
  // their default or 0.0, strings are written when not empty, references when not null, and
  // collections when they hold items. For example, Tag set to 0 with default 0 is not written.
  if (StoredRule && !StoredRule(obj)) return false;
  switch (Kind) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enum:
    case TPropKind::Set:
      return !OrdDefault || GetOrd(obj) != *OrdDefault;
    case TPropKind::Float:
      return GetFloat(obj) != FloatDefault.value_or(0.0);
    case TPropKind::String:
      return !GetStr(obj).empty();
    case TPropKind::Component:
    case TPropKind::Object:
      return GetObj(obj) != nullptr;
    case TPropKind::Collection: {
      auto* c = dynamic_cast<TCollection*>(GetObj(obj));
      return c && c->Count() > 0;
    }
  }
  // Reached only for a Kind value outside the listed cases; such a property is written.
  return true;
}

TPropInfo& TPropertyList::Add(TPropInfo info) {
  FItems.push_back(std::move(info));
  return FItems.back();
}

// Linear scan, so the first property declared under a name (ignoring ASCII case) wins.
const TPropInfo* TPropertyList::Find(std::string_view name) const {
  for (const TPropInfo& p : FItems)
    if (SameNameAscii(p.Name, name)) return &p;
  return nullptr;
}

// TPersistent ---------------------------------------------------------------------------

void TPersistent::Assign(const TPersistent* Source) {
  // The copy is done by the source's AssignTo, so a class can teach others how to take its values.
  // The base AssignTo throws, so if neither side overrides, the assignment fails with
  // EConvertError.
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign nil to " + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError("Cannot assign " + ClassName() + " to " +
                      (Dest ? Dest->ClassName() : std::string("nil")));
}

std::string TPersistent::ClassName() const {
  // A registered name takes precedence over the demangled C++ name.
  const std::type_info& t = typeid(*this);
  auto& names = Registry().NamesByType;
  auto it = names.find(std::type_index(t));
  return it != names.end() ? it->second : Demangled(t);
}

// The first call for a dynamic type fills a new list through this instance's DeclareProperties and
// caches it under the type. Every later instance of that type gets the cached list, and the
// reference stays valid because the map owns the list through a unique_ptr.
const TPropertyList& TPersistent::Properties() const {
  auto& tables = Registry().Tables;
  std::type_index key(typeid(*this));
  auto it = tables.find(key);
  if (it != tables.end()) return *it->second;
  auto list = std::make_unique<TPropertyList>();
  const_cast<TPersistent*>(this)->DeclareProperties(*list);
  return *tables.emplace(key, std::move(list)).first->second;
}

// Pairs properties by name and requires the same kind, silently skipping the rest. Component
// properties copy the reference itself. Object and collection properties are copied into Dest's
// existing object via Assign, and only when both sides exist and differ.
void AssignPublishedProperties(TPersistent& Dest, const TPersistent& Source) {
  const TPropertyList& dst = Dest.Properties();
  for (const TPropInfo& sp : Source.Properties().Items()) {
    const TPropInfo* dp = dst.Find(sp.Name);
    if (!dp || dp->Kind != sp.Kind) continue;
    switch (sp.Kind) {
      case TPropKind::Integer:
      case TPropKind::Boolean:
      case TPropKind::Enum:
      case TPropKind::Set:
        dp->SetOrd(Dest, sp.GetOrd(Source));
        break;
      case TPropKind::String:
        dp->SetStr(Dest, sp.GetStr(Source));
        break;
      case TPropKind::Float:
        dp->SetFloat(Dest, sp.GetFloat(Source));
        break;
      case TPropKind::Component:
        dp->SetComp(Dest, dynamic_cast<TComponent*>(sp.GetObj(Source)));
        break;
      case TPropKind::Object:
      case TPropKind::Collection: {
        TPersistent* d = dp->GetObj(Dest);
        TPersistent* s = sp.GetObj(Source);
        if (d && s && d != s) d->Assign(s);
        break;
      }
    }
  }
}

// TComponent ----------------------------------------------------------------------------

namespace {
// Components made inside an open construction scope, waiting for their insertion notice.
thread_local std::vector<TComponent*> gPendingInsertions;
thread_local int gConstructionDepth = 0;
}  // namespace

// FStart marks where this scope's own pending components begin in the thread's list.
TConstructionScope::TConstructionScope() : FStart(gPendingInsertions.size()) {
  ++gConstructionDepth;
}

// Idempotent through FDone. The loop always takes the entry at FStart, because AfterConstruction
// erases it. For example, with [A, B] pending from FStart 0, A is announced and erased, and B
// moves to index 0.
void TConstructionScope::Complete() {
  if (FDone) return;
  FDone = true;
  --gConstructionDepth;
  // Only the outermost step announces: an owner hears of its sub-components once it is
  // complete itself.
  if (gConstructionDepth > 0) return;
  while (gPendingInsertions.size() > FStart) {
    TComponent* c = gPendingInsertions[FStart];
    c->AfterConstruction();
    // An override that did not call the inherited step leaves its entry: drop it.
    if (FStart < gPendingInsertions.size() && gPendingInsertions[FStart] == c)
      gPendingInsertions.erase(gPendingInsertions.begin() + static_cast<std::ptrdiff_t>(FStart));
  }
}

// Finishes a scope that was never completed, swallowing any error so the unwinding failure stays
// the one reported.
TConstructionScope::~TConstructionScope() {
  if (FDone) return;
  try {
    Complete();
  } catch (...) {
    // Unwinding from a failed construction: that failure is the one the caller hears of.
  }
}

// Inside a scope, Insert neither checks for a duplicate name nor notifies. Outside one,
// InsertComponent does both and may throw from this constructor.
TComponent::TComponent(TComponent* AOwner) {
  if (!AOwner) return;
  if (gConstructionDepth > 0) {
    // Owned at once (a failing constructor still unwinds cleanly), announced when complete.
    AOwner->Insert(this);
    if (AOwner->FState & csDesigning) SetDesigning(true);
    gPendingInsertions.push_back(this);
  } else {
    AOwner->InsertComponent(this);
  }
}

// Only a component still pending notifies its owner, so a second call, or a call for a component
// built outside a scope, does nothing.
void TComponent::AfterConstruction() {
  auto it = std::find(gPendingInsertions.begin(), gPendingInsertions.end(), this);
  if (it == gPendingInsertions.end()) return;
  gPendingInsertions.erase(it);
  if (FOwner) FOwner->Notification(this, opInsert);
}

void TComponent::BeforeDestruction() { AnnounceRemoval(); }

// The flag makes a second call (the destructor after destroying delete) a no-op. Each partner's
// back link is removed before it is told, so no partner hears of the removal twice.
void TComponent::AnnounceRemoval() {
  if (FRemovalAnnounced) return;
  FRemovalAnnounced = true;
  FState |= csDestroying;
  // One that was never announced (its constructor failed) is not announced as gone either.
  const bool announced = std::erase(gPendingInsertions, this) == 0;
  // Everybody linked to us hears of our removal while we are still whole. Removal runs from
  // delete and destructors, which cannot report an error: a receiver that raises on the
  // notice cannot stop it, and every other receiver still hears of it.
  auto tell = [this](TComponent* receiver) {
    try {
      receiver->Notification(this, opRemove);
    } catch (...) {
    }
  };
  while (!FFreeNotifies.empty()) {
    TComponent* c = FFreeNotifies.front();
    FFreeNotifies.erase(FFreeNotifies.begin());
    c->UnlinkFree(this);
    tell(c);
  }
  if (FOwner && announced) tell(FOwner);
}

// BeforeDestruction runs while the most-derived object is still intact, so overrides and notice
// receivers see a whole component. The memory is freed from the most-derived start, as it was
// allocated.
void TComponent::operator delete(TComponent* p, std::destroying_delete_t) {
  p->BeforeDestruction();
  void* memory = dynamic_cast<void*>(p);  // the start of the most-derived object
  p->~TComponent();
  ::operator delete(memory);
}

// Remove clears each child's owner before it is deleted, so the child neither tells this
// half-destroyed owner of its removal nor detaches itself a second time.
TComponent::~TComponent() {
  // A component that was not deleted (a member or a local) announces itself only now.
  AnnounceRemoval();
  // Owned components go in the order they were created.
  while (!FComponents.empty()) {
    TComponent* c = FComponents.front();
    Remove(c);
    delete c;
  }
  if (FOwner) FOwner->Remove(this);  // the owner heard of it already
  UnregisterGlobalComponent(this);
}

// An empty name is always accepted. A sibling clash is checked ignoring case, and renaming to
// another case of the component's own name passes because the match is the component itself.
void TComponent::SetName(const String& NewName) {
  if (NewName == FName) return;
  if (!NewName.empty() && !IsIdent(NewName))
    throw EComponentError("\"" + ToUtf8(NewName) + "\" is not a valid component name");
  if (!NewName.empty() && FOwner) {
    TComponent* other = FOwner->FindComponent(NewName);
    if (other && other != this)
      throw EComponentError("A component named " + ToUtf8(NewName) + " already exists");
  }
  FName = NewName;
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FComponents[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

// An empty name never matches; otherwise the first owned component in creation order with that
// name (ignoring case) is returned.
TComponent* TComponent::FindComponent(const String& AName) const {
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameName(c->FName, AName)) return c;
  return nullptr;
}

// Does nothing when already owned here. The name check comes before any change, so a clash leaves
// the component with its old owner. The old owner is notified of the removal, and this owner of
// the insertion only after the design flag is passed on.
void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner == this) return;
  if (!AComponent->FName.empty()) {
    TComponent* other = FindComponent(AComponent->FName);
    if (other)
      throw EComponentError("A component named " + ToUtf8(AComponent->FName) +
                            " already exists");
  }
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  Insert(AComponent);
  if (FState & csDesigning) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::Insert(TComponent* c) {
  FComponents.push_back(c);
  c->FOwner = this;
}

void TComponent::Remove(TComponent* c) {
  auto it = std::find(FComponents.begin(), FComponents.end(), c);
  if (it != FComponents.end()) FComponents.erase(it);
  c->FOwner = nullptr;
}

// Passes the notice down to each owned component that is still owned when its turn comes; a
// removal notice also drops this component's free-notification link to the departing one.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent) UnlinkFree(AComponent);
  // A copy: a component may free or move others while it handles the notice.
  std::vector<TComponent*> owned = FComponents;
  for (TComponent* c : owned)
    if (std::find(FComponents.begin(), FComponents.end(), c) != FComponents.end())
      c->Notification(AComponent, Operation);
}

// Links both sides, so whichever component goes first tells the other. Null and self are ignored.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  LinkFree(AComponent);
  AComponent->LinkFree(this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  UnlinkFree(AComponent);
  AComponent->UnlinkFree(this);
}

// A partner is recorded once however often it is linked.
void TComponent::LinkFree(TComponent* c) {
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c) == FFreeNotifies.end())
    FFreeNotifies.push_back(c);
}

void TComponent::UnlinkFree(TComponent* c) {
  auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), c);
  if (it != FFreeNotifies.end()) FFreeNotifies.erase(it);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    FState |= csDesigning;
  else
    FState &= ~csDesigning;
  if (SetChildren)
    for (TComponent* c : FComponents) c->SetDesigning(Value, true);
}

void TComponent::SetLoading(bool Value) {
  if (Value)
    FState |= csLoading;
  else
    FState &= ~csLoading;
}

void TComponent::Loaded() { FState &= ~csLoading; }

// Lists direct children only when asked with itself as Root, and skips sub-components.
void TComponent::GetChildren(const std::function<void(TComponent&)>& Proc, TComponent* Root) {
  if (Root != this) return;
  for (TComponent* c : FComponents)
    if (!c->FSubComponent) Proc(*c);
}

TPersistent* TComponent::GetOwner() const { return FOwner; }

// Left and Top are written only when nonzero.
void TComponent::DefineProperties(TFiler& Filer) {
  Filer.DefineProperty(
      "Left", [this](TReader& r) { FDesignLeft = static_cast<Integer>(r.ReadInteger()); },
      [this](TWriter& w) { w.WriteInteger(FDesignLeft); }, FDesignLeft != 0);
  Filer.DefineProperty(
      "Top", [this](TReader& r) { FDesignTop = static_cast<Integer>(r.ReadInteger()); },
      [this](TWriter& w) { w.WriteInteger(FDesignTop); }, FDesignTop != 0);
}

void TComponent::DeclareProperties(TPropertyList& props) {
  props.Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
}

// TCollection ---------------------------------------------------------------------------

TCollection::TCollection(TItemFactory ItemFactory) : FFactory(std::move(ItemFactory)) {}

// Clearing FCollection before the unique_ptr releases the item makes the item's destructor skip
// RemoveItem; items die front to back and Changed is not called.
TCollection::~TCollection() {
  // Items leave one by one so each item's destructor finds itself already gone.
  while (!FItems.empty()) {
    std::unique_ptr<TCollectionItem> item = std::move(FItems.front());
    FItems.erase(FItems.begin());
    item->FCollection = nullptr;
  }
}

// The factory may already have inserted the item through the TCollectionItem constructor; it is
// inserted here only otherwise, so it is never listed twice. A null result is returned as is,
// after Changed.
TCollectionItem* TCollection::Add() {
  if (!FFactory) throw EConvertError("Collection " + ClassName() + " has no item class");
  TCollectionItem* item = FFactory(this);
  if (item && item->FCollection != this) InsertItem(item);
  Changed();
  return item;
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

// The item is detached before it is destroyed, so its destructor does not search the list again,
// and Changed runs once afterwards.
void TCollection::Delete(int Index) {
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  std::unique_ptr<TCollectionItem> item = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  item->FCollection = nullptr;
  item.reset();
  Changed();
}

// An empty collection returns without calling Changed.
void TCollection::Clear() {
  if (FItems.empty()) return;
  while (!FItems.empty()) {
    std::unique_ptr<TCollectionItem> item = std::move(FItems.front());
    FItems.erase(FItems.begin());
    item->FCollection = nullptr;
  }
  Changed();
}

// A non-collection source goes to the base Assign, and so to that source's AssignTo. Assigning a
// collection to itself does nothing; otherwise every item is rebuilt through Add and copied with
// Assign.
void TCollection::Assign(const TPersistent* Source) {
  auto* src = dynamic_cast<const TCollection*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  Clear();
  for (const auto& item : src->FItems) Add()->Assign(item.get());
}

void TCollection::InsertItem(TCollectionItem* item) {
  item->FCollection = this;
  FItems.emplace_back(item);
}

// Called from an item's destructor: release keeps the unique_ptr from deleting the item a second
// time.
void TCollection::RemoveItem(TCollectionItem* item) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it) {
    if (it->get() == item) {
      it->release();
      FItems.erase(it);
      item->FCollection = nullptr;
      Changed();
      return;
    }
  }
}

TCollectionItem::TCollectionItem(TCollection* Collection) {
  if (Collection) Collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  auto& v = FCollection->FItems;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return static_cast<int>(i);
  return -1;
}

String TCollectionItem::GetDisplayName() const { return FromUtf8(ClassName()); }

// Registry ------------------------------------------------------------------------------

void RegisterClassName(const std::type_info& Type, const std::string& Name,
                       TComponentFactory Factory) {
  // Registering a name again replaces its entry. Names differing only in ASCII case share one
  // factory entry, and the last registration wins.
  TRegistry& r = Registry();
  r.NamesByType[std::type_index(Type)] = Name;
  r.ByUpperName[UpperAscii(Name)] = TClassEntry{Name, std::move(Factory)};
}

// An unknown name yields an empty factory rather than an error.
TComponentFactory FindComponentFactory(const std::string& Name) {
  auto& m = Registry().ByUpperName;
  auto it = m.find(UpperAscii(Name));
  return it == m.end() ? TComponentFactory{} : it->second.Factory;
}

// Null and repeated components are not added.
void RegisterGlobalComponent(TComponent* C) {
  auto& g = Registry().Globals;
  if (C && std::find(g.begin(), g.end(), C) == g.end()) g.push_back(C);
}

void UnregisterGlobalComponent(TComponent* C) {
  auto& g = Registry().Globals;
  g.erase(std::remove(g.begin(), g.end(), C), g.end());
}

// Returns the first registered global whose name matches, ignoring case.
TComponent* FindGlobalComponent(const String& Name) {
  for (TComponent* c : Registry().Globals)
    if (SameName(c->Name(), Name)) return c;
  return nullptr;
}
