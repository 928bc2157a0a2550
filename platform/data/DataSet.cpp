#include "platform/data/DataSet.h"

#include <algorithm>
#include <cmath>

namespace {

bool IsNumeric(TFieldType t) {
  switch (t) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Variants ------------------------------------------------------------------------------

bool VarIsNull(const TVariant& V) { return std::holds_alternative<std::monostate>(V); }

double VarToDouble(const TVariant& V) {
  struct Visitor {
    double operator()(std::monostate) const {
      throw EVariantError("Could not convert variant of type (Null) into type (Double)");
    }
    double operator()(bool b) const { return b ? -1.0 : 0.0; }
    double operator()(int64_t i) const { return static_cast<double>(i); }
    double operator()(double d) const { return d; }
    double operator()(const TDateTimeValue& d) const { return d.Value; }
    double operator()(const String& s) const {
      std::string t = ToUtf8(Trim(s));
      size_t used = 0;
      double d = 0;
      try {
        d = std::stod(t, &used);
      } catch (...) {
        used = 0;
      }
      if (t.empty() || used != t.size())
        throw EVariantError("Could not convert variant of type (String) into type (Double)");
      return d;
    }
  };
  return std::visit(Visitor{}, V);
}

// TField --------------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() { SetDataSet(nullptr); }

void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveField(this);
    FDataSet->RemoveFreeNotification(this);
  }
  FDataSet = Value;
  if (FDataSet) {
    FDataSet->AddField(this);
    FDataSet->FreeNotification(this);
  }
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

String TField::DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }

Integer TField::DisplayWidth() const {
  if (FDisplayWidth > 0) return FDisplayWidth;
  switch (FDataType) {
    case ftString: case ftFixedChar: case ftWideString: return FSize > 0 ? FSize : 20;
    case ftSmallint: return 6;
    case ftWord: return 5;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftFloat: case ftCurrency: case ftBCD: return 10;
    case ftDate: return 10;
    case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
  }
}

TAlignment TField::Alignment() const {
  if (FAlignmentSet) return FAlignment;
  return IsNumeric(FDataType) ? taRightJustify : taLeftJustify;
}

TVariant TField::Value() const {
  if (!FDataSet) throw EDatabaseError("Field '" + ToUtf8(FFieldName) + "' has no dataset");
  return FDataSet->FieldValue(FFieldNo);
}

bool TField::IsNull() const { return VarIsNull(Value()); }

String TField::FormatValue(const TVariant& V, bool /*DisplayText*/) const {
  if (VarIsNull(V)) return String();
  if (auto* s = std::get_if<String>(&V)) return *s;
  if (auto* b = std::get_if<bool>(&V)) return *b ? u"True" : u"False";
  if (auto* i = std::get_if<int64_t>(&V)) return IntToStr(*i);
  char buf[64];
  if (auto* d = std::get_if<double>(&V)) {
    std::snprintf(buf, sizeof buf, "%.15g", *d);
    return FromUtf8(buf);
  }
  std::snprintf(buf, sizeof buf, "%.15g", std::get<TDateTimeValue>(V).Value);
  return FromUtf8(buf);
}

String TField::DisplayText() const {
  if (OnGetText) {
    String text;
    OnGetText(const_cast<TField*>(this), text, true);
    return text;
  }
  return FormatValue(Value(), true);
}

String TField::AsString() const {
  if (OnGetText) {
    String text;
    OnGetText(const_cast<TField*>(this), text, false);
    return text;
  }
  return FormatValue(Value(), false);
}

double TField::AsFloat() const { return VarToDouble(Value()); }

int64_t TField::AsInteger() const {
  TVariant v = Value();
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  return static_cast<int64_t>(std::llround(VarToDouble(v)));
}

void TField::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  using T = TField;
  props.Component("DataSet", &T::DataSet, &T::SetDataSet);
  props.String("DisplayLabel", &T::StoredDisplayLabel, &T::SetDisplayLabel);
  props.String("DisplayFormat", &T::DisplayFormat, &T::SetDisplayFormat);
  props.Integer("DisplayWidth", &T::StoredDisplayWidth, &T::SetDisplayWidth, 0);
  props.String("FieldName", &T::FieldName, &T::SetFieldName);
  props.Integer("Size", &T::Size, &T::SetSize, 0);
}

// TDataSet ------------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

TDataSet::~TDataSet() {
  // Concrete datasets close their source in their own destructor; here only the fields go.
  FFields.clear();
  FDefaultFields.clear();
  for (TField* f : std::vector<TField*>(FPersistentFields)) f->SetDataSet(nullptr);
}

void TDataSet::CheckActive() const {
  if (!FActive) throw EDatabaseError(ToUtf8(Name().empty() ? u"DataSet" : Name()) +
                                     ": Cannot perform this operation on a closed dataset");
}

void TDataSet::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    std::vector<TColumnDef> cols = OpenSource();
    try {
      BindFields(cols);
    } catch (...) {
      FFields.clear();
      FDefaultFields.clear();
      CloseSource();
      throw;
    }
    FActive = true;
    First();
  } else {
    CloseSource();
    FActive = false;
    FFields.clear();
    FDefaultFields.clear();
    FRow = -1;
    FEof = FBof = true;
  }
}

void TDataSet::BindFields(const std::vector<TColumnDef>& Columns) {
  FFields.clear();
  FDefaultFields.clear();
  auto same = [](const String& a, const String& b) { return UpperCase(a) == UpperCase(b); };
  if (FPersistentFields.empty()) {
    for (size_t i = 0; i < Columns.size(); ++i) {
      auto f = std::make_unique<TField>(nullptr);
      f->SetFieldName(Columns[i].Name);
      f->SetDataType(Columns[i].Type);
      f->SetSize(Columns[i].Size);
      f->FDataSet = this;  // a default field belongs to the dataset, no link needed
      f->SetFieldNo(static_cast<int>(i));
      FFields.push_back(f.get());
      FDefaultFields.push_back(std::move(f));
    }
    return;
  }
  // Persistent fields: only they exist, each bound to its column by name.
  for (TField* f : FPersistentFields) {
    auto it = std::find_if(Columns.begin(), Columns.end(),
                           [&](const TColumnDef& c) { return same(c.Name, f->FieldName()); });
    if (it == Columns.end())
      throw EDatabaseError(ToUtf8(Name()) + ": Field '" + ToUtf8(f->FieldName()) + "' not found");
    f->SetFieldNo(static_cast<int>(it - Columns.begin()));
    if (f->DataType() == ftUnknown) f->SetDataType(it->Type);
    if (f->Size() == 0) f->SetSize(it->Size);
    FFields.push_back(f);
  }
}

void TDataSet::AddField(TField* F) {
  if (std::find(FPersistentFields.begin(), FPersistentFields.end(), F) == FPersistentFields.end())
    FPersistentFields.push_back(F);
}

void TDataSet::RemoveField(TField* F) {
  std::erase(FPersistentFields, F);
  std::erase(FFields, F);
}

void TDataSet::First() {
  CheckActive();
  FRow = RowCount() > 0 ? 0 : -1;
  FBof = true;
  FEof = RowCount() == 0;
}

void TDataSet::Last() {
  CheckActive();
  const int64_t n = RowCount();
  FRow = n > 0 ? n - 1 : -1;
  FEof = true;
  FBof = n == 0;
}

void TDataSet::Next() {
  CheckActive();
  if (FRow + 1 < RowCount()) {
    ++FRow;
    FBof = false;
  } else {
    FEof = true;
  }
}

void TDataSet::Prior() {
  CheckActive();
  FEof = false;
  if (FRow > 0) {
    --FRow;
    FBof = false;
  } else {
    FBof = true;
    if (RowCount() == 0) FEof = true;
  }
}

int64_t TDataSet::RecNo() const { return FActive && FRow >= 0 ? FRow + 1 : 0; }

int64_t TDataSet::RecordCount() const { return FActive ? RowCount() : 0; }

TBookmark TDataSet::GetBookmark() const { return FActive ? TBookmark{FRow} : TBookmark{}; }

void TDataSet::GotoBookmark(const TBookmark& B) {
  if (B.Empty()) return;
  CheckActive();
  if (B.Row >= RowCount()) throw EDatabaseError("Record not found");
  FRow = B.Row;
  FEof = FBof = false;
}

TField* TDataSet::FindField(const String& Name) const {
  const String up = UpperCase(Name);
  for (TField* f : FFields)
    if (UpperCase(f->FieldName()) == up) return f;
  if (!FActive)
    for (TField* f : FPersistentFields)
      if (UpperCase(f->FieldName()) == up) return f;
  return nullptr;
}

TField* TDataSet::FieldByName(const String& Name) const {
  if (TField* f = FindField(Name)) return f;
  throw EDatabaseError(ToUtf8(this->Name().empty() ? u"DataSet" : this->Name()) + ": Field '" +
                       ToUtf8(Name) + "' not found");
}

TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FFields[Index];
}

TVariant TDataSet::FieldValue(int Index) const {
  CheckActive();
  if (FRow < 0 || Index < 0) return TVariant{};
  return CellValue(FRow, Index);
}
