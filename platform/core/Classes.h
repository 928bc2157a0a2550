// The component model: persistent objects, components with owners and removal notices,
// collections, the property table that drives stored forms, and the class registry.
//
// Declaring stored (published) properties
// ---------------------------------------
// A class overrides DeclareProperties, calls the inherited one first (base properties are
// written first) and lists its properties in the order they are to be written:
//
//   void TvxQueryColumn::DeclareProperties(TPropertyList& props) {
//     TCollectionItem::DeclareProperties(props);
//     using T = TvxQueryColumn;
//     props.Enum("Alignment", &T::Alignment, &T::SetAlignment,
//                {"taLeftJustify", "taRightJustify", "taCenter"});
//     props.String("FieldName", &T::FieldName, &T::SetFieldName);
//     props.Object("Font", &T::Font);                  // nested: written as Font.Height ...
//     props.Boolean("GroupNewPage", &T::GroupNewPage, &T::SetGroupNewPage);
//     props.Integer("HorzSpace", &T::HorzSpace, &T::SetHorzSpace, 8);   // omitted when 8
//     props.Boolean("ContValuesPrint", &T::ContValuesPrint, &T::SetContValuesPrint, true);
//   }
//
// Getters are const member functions, setters member functions taking one argument (any
// return type, e.g. a Boolean "took it" result). Kinds and what is written:
//   Integer   02/03/04 (13 beyond 32 bits); omitted when equal to the declared default
//             (no default: always written). `.Idents({{"clBlack", 0}, ...})` writes and
//             accepts identifiers for some values (colours).
//   Boolean   08/09; default rule as Integer.
//   Enum      07 identifier from the member names (index = value); default rule as Integer.
//   Set       0B names of the bits that are set; omitted when equal to the declared default.
//   Float     05 extended; omitted when equal to the default (0 when none is declared).
//   String    the string rule of the stream; omitted when empty.
//   Component 07 reference path ("vxQueryPrev1.Default"); omitted when nil. Resolved after the
//             whole form was read; a path that names nothing is dropped.
//   Object    a TPersistent sub-object (getter only): its properties are written with the
//             property name as prefix ("Font.Height"); omitted when the getter gives nil.
//   Collection a TCollection (getter only): 0E, the items, 00; omitted when empty.
// `.Stored(fn)` adds a rule that decides per instance whether the property is written.
// The table is built once per dynamic class and cached, so DeclareProperties must only
// describe the class, never depend on an instance's state.
//
// Extra values (not properties) go through DefineProperties(TFiler&), see Streams.h.
//
// Class registry
// --------------
// RegisterClass<T>("TvxSetPrinter") records the stored class name of T and, for components,
// a factory so a reader can create child components by class name. vx_* are static
// libraries: register from code that is certainly linked (a unit's init function or the
// constructor path), not from a static object in an otherwise unreferenced .cpp. Writing
// does not need registration: an unregistered class is written under its C++ class name.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

class TPersistent;
class TComponent;
class TCollection;
class TFiler;
class TReader;
class TWriter;

// Duplicate or invalid component names.
class EComponentError : public Exception { using Exception::Exception; };

enum class TPropKind { Integer, String, Boolean, Enum, Set, Float, Component, Object, Collection };

// One published property: how to get, set and decide whether to store it.
struct TPropInfo {
  std::string Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<std::string> Names;                          // Enum members / Set elements
  std::vector<std::pair<std::string, int64_t>> IntIdents;  // Integer values with a name
  std::optional<int64_t> OrdDefault;                       // Integer, Boolean, Enum, Set
  std::optional<double> FloatDefault;
  std::function<bool(const TPersistent&)> StoredRule;

  std::function<int64_t(const TPersistent&)> GetOrd;  // Integer, Boolean, Enum, Set (bits)
  std::function<void(TPersistent&, int64_t)> SetOrd;
  std::function<String(const TPersistent&)> GetStr;
  std::function<void(TPersistent&, const String&)> SetStr;
  std::function<double(const TPersistent&)> GetFloat;
  std::function<void(TPersistent&, double)> SetFloat;
  // Object, Collection and Component: the object itself (may be nil).
  std::function<TPersistent*(const TPersistent&)> GetObj;
  // Component: takes the resolved component or nil; a component of the wrong class is
  // passed as nil (the setter receives dynamic_cast's result).
  std::function<void(TPersistent&, TComponent*)> SetComp;

  TPropInfo& Default(int64_t v) { OrdDefault = v; return *this; }
  TPropInfo& DefaultFloat(double v) { FloatDefault = v; return *this; }
  TPropInfo& Stored(std::function<bool(const TPersistent&)> rule) {
    StoredRule = std::move(rule);
    return *this;
  }
  TPropInfo& Idents(std::vector<std::pair<std::string, int64_t>> idents) {
    IntIdents = std::move(idents);
    return *this;
  }
  // Whether the instance's value is written (default rule and Stored rule).
  bool IsStored(const TPersistent& obj) const;
};

namespace vx_detail {
template <class F> struct MethodArg;
template <class R, class A> struct MethodArg<R(A)> { using type = std::decay_t<A>; };
template <class R, class A> struct MethodArg<R(A) noexcept> { using type = std::decay_t<A>; };
}  // namespace vx_detail

// The ordered property table of one class.
class TPropertyList {
 public:
  TPropInfo& Add(TPropInfo info);
  const TPropInfo* Find(std::string_view name) const;  // ASCII case-insensitive
  const std::vector<TPropInfo>& Items() const { return FItems; }

  template <class T, class G, class S>
  TPropInfo& Integer(std::string name, G T::*get, S T::*set,
                     std::optional<int64_t> def = std::nullopt) {
    TPropInfo p = Ordinal<T>(std::move(name), TPropKind::Integer, get, set);
    p.OrdDefault = def;
    return Add(std::move(p));
  }
  template <class T, class G, class S>
  TPropInfo& Boolean(std::string name, G T::*get, S T::*set,
                     std::optional<bool> def = std::nullopt) {
    TPropInfo p = Ordinal<T>(std::move(name), TPropKind::Boolean, get, set);
    if (def) p.OrdDefault = *def ? 1 : 0;
    return Add(std::move(p));
  }
  template <class T, class G, class S>
  TPropInfo& Enum(std::string name, G T::*get, S T::*set, std::vector<std::string> members,
                  std::optional<int64_t> def = std::nullopt) {
    TPropInfo p = Ordinal<T>(std::move(name), TPropKind::Enum, get, set);
    p.Names = std::move(members);
    p.OrdDefault = def;
    return Add(std::move(p));
  }
  // A set is stored as bits: element i is in the set when bit i is set. The getter and
  // setter exchange any integral type holding those bits.
  template <class T, class G, class S>
  TPropInfo& Set(std::string name, G T::*get, S T::*set, std::vector<std::string> elements,
                 std::optional<int64_t> def = std::nullopt) {
    TPropInfo p = Ordinal<T>(std::move(name), TPropKind::Set, get, set);
    p.Names = std::move(elements);
    p.OrdDefault = def;
    return Add(std::move(p));
  }
  template <class T, class G, class S>
  TPropInfo& String(std::string name, G T::*get, S T::*set) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::String;
    p.GetStr = [get](const TPersistent& o) { return ::String((static_cast<const T&>(o).*get)()); };
    p.SetStr = [set](TPersistent& o, const ::String& v) { (static_cast<T&>(o).*set)(v); };
    return Add(std::move(p));
  }
  template <class T, class G, class S>
  TPropInfo& Float(std::string name, G T::*get, S T::*set,
                   std::optional<double> def = std::nullopt) {
    using A = typename vx_detail::MethodArg<S>::type;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Float;
    p.FloatDefault = def;
    p.GetFloat = [get](const TPersistent& o) {
      return static_cast<double>((static_cast<const T&>(o).*get)());
    };
    p.SetFloat = [set](TPersistent& o, double v) { (static_cast<T&>(o).*set)(static_cast<A>(v)); };
    return Add(std::move(p));
  }
  // A reference to another component; the setter takes a pointer to the class it accepts.
  template <class T, class G, class S>
  TPropInfo& Component(std::string name, G T::*get, S T::*set) {
    using A = typename vx_detail::MethodArg<S>::type;  // Derived*
    using D = std::remove_cv_t<std::remove_pointer_t<A>>;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Component;
    p.GetObj = [get](const TPersistent& o) -> TPersistent* {
      return AsPersistent((static_cast<const T&>(o).*get)());
    };
    p.SetComp = [set](TPersistent& o, TComponent* c) {
      (static_cast<T&>(o).*set)(dynamic_cast<D*>(AsPersistent(c)));
    };
    return Add(std::move(p));
  }
  template <class T, class G>
  TPropInfo& Object(std::string name, G T::*get) {
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = TPropKind::Object;
    p.GetObj = [get](const TPersistent& o) -> TPersistent* {
      return AsPersistent((static_cast<const T&>(o).*get)());
    };
    return Add(std::move(p));
  }
  template <class T, class G>
  TPropInfo& Collection(std::string name, G T::*get) {
    TPropInfo& p = Object<T>(std::move(name), get);
    p.Kind = TPropKind::Collection;
    return p;
  }

 private:
  template <class P> static TPersistent* AsPersistent(P* p) {
    return const_cast<TPersistent*>(static_cast<const TPersistent*>(p));
  }
  template <class T, class G, class S>
  static TPropInfo Ordinal(std::string name, TPropKind kind, G T::*get, S T::*set) {
    using A = typename vx_detail::MethodArg<S>::type;
    TPropInfo p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.GetOrd = [get](const TPersistent& o) {
      return static_cast<int64_t>((static_cast<const T&>(o).*get)());
    };
    p.SetOrd = [set](TPersistent& o, int64_t v) { (static_cast<T&>(o).*set)(static_cast<A>(v)); };
    return p;
  }
  std::vector<TPropInfo> FItems;
};

// An object that can copy itself from another and be stored.
class TPersistent {
 public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  // Copies Source into this object. The default asks Source to AssignTo this object and
  // otherwise raises EConvertError "Cannot assign X to Y" (X is "nil" for no source).
  virtual void Assign(const TPersistent* Source);
  // The stored class name: the registered name, else the C++ class name.
  std::string ClassName() const;
  // The object that owns this one in the stored form (a collection's component, an item's
  // collection); nil by default.
  virtual TPersistent* GetOwner() const { return nullptr; }
  // The cached property table of this object's class.
  const TPropertyList& Properties() const;

  // Extra stored values (see TFiler in Streams.h). Call the inherited one first.
  virtual void DefineProperties(TFiler& Filer) {}
  // Published properties, in stored order (see the top of this header).
  virtual void DeclareProperties(TPropertyList& props) {}

 protected:
  // Lets a class teach others to copy from it; the default raises the assignment error.
  virtual void AssignTo(TPersistent* Dest) const;
};

// Copies every published property of Source that Dest's class also declares (same name and
// kind): ordinals, strings, floats, component references, sub-objects through Assign and
// collections through TCollection::Assign. A convenience for Assign overrides.
void AssignPublishedProperties(TPersistent& Dest, const TPersistent& Source);

enum TOperation { opInsert, opRemove };

// Component state flags (bits of TComponentState).
enum : uint32_t {
  csLoading = 1u << 0,
  csReading = 1u << 1,
  csWriting = 1u << 2,
  csDestroying = 1u << 3,
  csDesigning = 1u << 4,
};
using TComponentState = uint32_t;

// A named object in an ownership tree. The owner frees its components in creation order.
// Insertion and removal of a component are announced (Notification) to its owner and, by
// the default Notification, to all the owner's components; FreeNotification asks for the
// removal notice of a component with another owner (both ways, as a link).
//
// Notices always show the whole component, so a receiver can ask its class:
// - Removal is announced by BeforeDestruction, which `delete` runs before any destructor
//   (TComponent has a destroying operator delete). Only a component that is not deleted
//   (one living on the stack or as a member) announces its removal from its base destructor.
// - Insertion is announced by AfterConstruction, once the most-derived constructor has
//   finished. NewComponent<T>(...) and the stream reader run that step; components made
//   inside it (a component's own sub-components) are announced when the outermost one is
//   complete, in the order they were made. A component made with a plain `new` outside
//   NewComponent is announced at once, from its base constructor, as far as it exists then.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  // Runs BeforeDestruction, then the destructors, then frees the memory. The plain pair is
  // what a constructor that throws inside `new` gives its memory back through.
  static void* operator new(std::size_t Size) { return ::operator new(Size); }
  static void operator delete(void* p) { ::operator delete(p); }
  void operator delete(TComponent* p, std::destroying_delete_t);

  // The construction step: announces the insertion of this component into its owner (and of
  // the components made during its construction). Idempotent.
  virtual void AfterConstruction();
  // The destruction step: marks the component csDestroying and announces its removal to
  // the components linked by FreeNotification and to its owner, while it is still whole.
  // Idempotent; its owned components announce their own removal when they are freed.
  virtual void BeforeDestruction();

  const String& Name() const { return FName; }
  // Raises EComponentError for a name that is not an identifier or that another component
  // of the same owner already carries (case-insensitively).
  void SetName(const String& NewName);
  TComponent* Owner() const { return FOwner; }
  Integer Tag() const { return FTag; }
  void SetTag(Integer v) { FTag = v; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;  // EListError out of range
  int ComponentIndex() const;               // index in the owner's list, -1 without owner
  TComponent* FindComponent(const String& AName) const;  // case-insensitive, owned only

  // Moves a component into this owner's list (removing it from its previous owner).
  void InsertComponent(TComponent* AComponent);
  // Takes a component out of this owner's list; the caller then owns it.
  void RemoveComponent(TComponent* AComponent);

  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const { return FState; }
  // Design mode, for this component and (by default) every component it owns.
  void SetDesigning(bool Value, bool SetChildren = true);
  // Loading state as the stream reader sets it; public so that code building a component
  // in steps can mark it the same way.
  void SetLoading(bool Value);

  // Called by the stream reader after the whole form was read; clears csLoading.
  virtual void Loaded();

  // Components whose owner is not the root still get written as children when their owner
  // lists them here. The default lists every owned component when this is the root being
  // written, except sub-components.
  virtual void GetChildren(const std::function<void(TComponent&)>& Proc, TComponent* Root);
  // A sub-component (created and owned by its owner as part of it, such as an engine's
  // default settings) is never written as a child of a stored form.
  void SetSubComponent(bool Value) { FSubComponent = Value; }
  bool IsSubComponent() const { return FSubComponent; }

  // The designer position of a non-visual component (stored as "Left"/"Top" when not 0).
  Integer DesignLeft() const { return FDesignLeft; }
  Integer DesignTop() const { return FDesignTop; }
  void SetDesignLeft(Integer v) { FDesignLeft = v; }
  void SetDesignTop(Integer v) { FDesignTop = v; }

  TPersistent* GetOwner() const override;
  void DefineProperties(TFiler& Filer) override;
  void DeclareProperties(TPropertyList& props) override;

 protected:
  // The default drops free-notification links to a removed component and forwards the
  // notice to every owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  friend class TReader;
  void Insert(TComponent* c);
  void Remove(TComponent* c);
  void Notify(TComponent* c, TOperation op);  // owner and its components
  void LinkFree(TComponent* c);
  void UnlinkFree(TComponent* c);
  void AnnounceRemoval();

  friend struct TConstructionScope;

  String FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;  // owned
  std::vector<TComponent*> FFreeNotifies;
  TComponentState FState = 0;
  Integer FTag = 0;
  Integer FDesignLeft = 0, FDesignTop = 0;
  bool FSubComponent = false;
  bool FRemovalAnnounced = false;
};

// Marks a construction step: components made while a scope is open are announced to their
// owners when the outermost scope closes (see TComponent). Used by NewComponent and the
// stream reader.
struct TConstructionScope {
  TConstructionScope();
  ~TConstructionScope();  // announces; a notice that raises is dropped, never rethrown here
  // Announces the pending insertions now (the normal path, where a failure may propagate).
  void Complete();
  TConstructionScope(const TConstructionScope&) = delete;
  TConstructionScope& operator=(const TConstructionScope&) = delete;

 private:
  size_t FStart;
  bool FDone = false;
};

// Creates a component and runs its construction step, so its owner's insertion notice sees
// the whole component.
template <class T, class... A> T* NewComponent(A&&... Args) {
  TConstructionScope scope;
  T* c = new T(std::forward<A>(Args)...);
  scope.Complete();
  return c;
}

class TCollectionItem;

// An ordered, owning list of items of one item class.
class TCollection : public TPersistent {
 public:
  // Makes a new item of the collection's item class; the item's constructor inserts it.
  using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
  template <class Item> static TItemFactory ItemClass() {
    return [](TCollection* c) -> TCollectionItem* { return new Item(c); };
  }

  explicit TCollection(TItemFactory ItemFactory);
  ~TCollection() override;

  TCollectionItem* Add();
  TCollectionItem* Items(int Index) const;  // EListError out of range
  int Count() const { return static_cast<int>(FItems.size()); }
  void Delete(int Index);                   // EListError out of range
  void Clear();
  // Clears this collection, then adds one item per source item and lets it Assign that one.
  void Assign(const TPersistent* Source) override;
  // Called after the item list changed (addition, deletion, clearing, reading).
  virtual void Changed() {}

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* item);
  void RemoveItem(TCollectionItem* item);
  TItemFactory FFactory;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

class TCollectionItem : public TPersistent {
 public:
  // Appends itself to Collection (when given).
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;  // removes itself from its collection
  TCollection* Collection() const { return FCollection; }
  int Index() const;
  virtual String GetDisplayName() const;
  TPersistent* GetOwner() const override { return FCollection; }

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

// Class registry -----------------------------------------------------------------------

using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;

// Records Name as the stored class name of the C++ type; a factory makes it creatable by
// the stream reader.
void RegisterClassName(const std::type_info& Type, const std::string& Name,
                       TComponentFactory Factory);
// The factory of a class name, or an empty function.
TComponentFactory FindComponentFactory(const std::string& Name);

template <class T> void RegisterClass(const std::string& Name) {
  if constexpr (std::is_base_of_v<TComponent, T> && std::is_constructible_v<T, TComponent*>)
    RegisterClassName(typeid(T), Name,
                      [](TComponent* owner) -> TComponent* { return NewComponent<T>(owner); });
  else
    RegisterClassName(typeid(T), Name, nullptr);
}

// Top-level components (forms) that references in stored forms may name; a program's
// forms register themselves here. The reader also uses it to make a root's name unique.
void RegisterGlobalComponent(TComponent* C);
void UnregisterGlobalComponent(TComponent* C);
TComponent* FindGlobalComponent(const String& Name);
