/*
 * Implements the data layer's fields and datasets: variant-to-number conversion, a field's text
 * and typed accessors, and a dataset's open and close, field binding and row cursor.
 * SetActive(true) asks OpenSource for the column definitions, then BindFields either creates owned
 * default fields, one per column, or matches the persistent fields registered through AddField by
 * name. After that, First positions the cursor. A field reads its cell through FieldValue, using
 * its FieldNo and the dataset's FRow, and turns it into text with FormatValue under the process
 * FormatSettings. Field and dataset keep each other's pointers consistent through free
 * notifications and RemoveField, and the cursor state FRow, FBof and FEof means something only
 * while the dataset is active.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <cmath>

#include "platform/core/SysUtils.h"
#include "platform/data/Fields.h"

using namespace vx;

namespace {

// Decides which types are right-aligned and which honour DisplayFormat; ftBoolean is not numeric
// here.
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
    // True reads as -1, so AsFloat of a true Boolean is -1.0 and any nonzero test still sees it as
    // true.
    double operator()(bool b) const { return b ? -1.0 : 0.0; }
    double operator()(int64_t i) const { return static_cast<double>(i); }
    double operator()(double d) const { return d; }
    double operator()(const TDateTimeValue& d) const { return d.Value; }
    double operator()(const String& s) const {
      // from_chars, not stod: a stod would follow the process locale, which a Qt program
      // sets from the environment, and read "1.5" as 1 under a comma-decimal locale.
      std::string t = ToUtf8(Trim(s));
      std::string_view v = t;
      // from_chars accepts no leading plus sign, so one is dropped first: "+1.5" gives 1.5.
      if (!v.empty() && v.front() == '+') v.remove_prefix(1);
      double d = 0;
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
      // The whole trimmed text must parse: "1.5x" stops at 'x' and fails, an empty text fails, and
      // "inf" or "nan" parse but are rejected as not finite.
      if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d))
        throw EVariantError("Could not convert variant of type (String) into type (Double)");
      return d;
    }
  };
  return std::visit(Visitor{}, V);
}

// TField --------------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Unbinding here removes the field from a dataset that outlives it, so the dataset's lists never
// hold a freed field.
TField::~TField() { SetDataSet(nullptr); }

void TField::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  if (FDataSet) {
    FDataSet->RemoveField(this);
    FDataSet->RemoveFreeNotification(this);
  }
  // Cleared before AddField so that if AddField throws on an open dataset, the field is left
  // unbound rather than pointing at a dataset that never listed it.
  FDataSet = nullptr;
  if (Value) {
    Value->AddField(this);  // may refuse (an open dataset); then the field stays unbound
    FDataSet = Value;
    // The free notification lets Notification clear FDataSet when the dataset is destroyed first.
    FDataSet->FreeNotification(this);
  }
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only the pointer is dropped; the dataset being destroyed needs no RemoveField call.
  if (Operation == opRemove && AComponent == FDataSet) FDataSet = nullptr;
}

String TField::DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }

// Widths are in characters; a string field with Size 0 falls back to 20.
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

// Non-numeric fields ignore any stored format; the static empty string keeps the returned
// reference valid.
const String& TField::DisplayFormat() const {
  static const String empty;
  return IsNumeric(FDataType) ? FDisplayFormat : empty;
}

// FieldNo stays negative until BindFields assigns a column, so reading an unopened persistent
// field fails here.
TVariant TField::Value() const {
  if (!FDataSet) throw EDatabaseError("Field '" + ToUtf8(FFieldName) + "' has no dataset");
  if (FFieldNo < 0)
    throw EDatabaseError("Field '" + ToUtf8(FFieldName) + "' is not bound to a column");
  return FDataSet->FieldValue(FFieldNo);
}

bool TField::IsNull() const { return VarIsNull(Value()); }

// DisplayText selects the display form: with an ftInteger field, format "#,##0" and value 1234567,
// the display text is "1,234,567" while AsString gives "1234567". A null value is always empty
// text.
String TField::FormatValue(const TVariant& V, bool DisplayText) const {
  if (VarIsNull(V)) return String();
  const String& fmt = DisplayText ? DisplayFormat() : FDisplayFormat;
  try {
    switch (FDataType) {
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: {
        if (DisplayText && !fmt.empty()) return FormatFloat(fmt, VarToDouble(V));
        if (auto* i = std::get_if<int64_t>(&V)) return IntToStr(*i);
        if (auto* b = std::get_if<bool>(&V)) return *b ? u"1" : u"0";
        return FloatToStr(VarToDouble(V));
      }
      case ftFloat: case ftCurrency: case ftBCD: {
        const double v = VarToDouble(V);
        if (DisplayText && !fmt.empty()) return FormatFloat(fmt, v);
        // Fixed-point currency rounds half away from zero to CurrencyDecimals places; with the
        // defaults (0 decimals, NegCurrFormat 1), 2.5 shows as "¥3" and -2.5 as "-¥3".
        if (DisplayText && Currency()) {
          try {
            return CurrToStrF(DoubleToCurr(v), ffCurrency, FormatSettings.CurrencyDecimals);
          } catch (const EConvertError&) {
            // Beyond the fixed-point range the floating-point currency form still reads right.
            return FloatToStrF(v, ffCurrency, 15, FormatSettings.CurrencyDecimals);
          }
        }
        return FloatToStr(v);
      }
      case ftDate: case ftTime: case ftDateTime: {
        double dt = 0;
        // A stored date-time is used directly and a text is shown as it is; any other kind must
        // convert to a day number.
        if (auto* d = std::get_if<TDateTimeValue>(&V)) dt = d->Value;
        else if (std::holds_alternative<String>(V)) return std::get<String>(V);
        else dt = VarToDouble(V);
        if (FDataType == ftDate) return FormatDateTime(FormatSettings.ShortDateFormat, dt);
        if (FDataType == ftTime) return FormatDateTime(FormatSettings.LongTimeFormat, dt);
        // "c" writes the short date and adds the long time only when the time of day is not zero.
        return FormatDateTime(u"c", dt);
      }
      case ftBoolean:
        if (auto* b = std::get_if<bool>(&V)) return *b ? u"True" : u"False";
        if (std::holds_alternative<String>(V)) return std::get<String>(V);
        return VarToDouble(V) != 0 ? u"True" : u"False";
      default:
        break;
    }
  } catch (const EConvertError&) {
    // A value the type cannot read falls through to its plain text below.
  }
  // Reached by types with no case above, such as memo or unknown columns, and by values whose
  // conversion raised EConvertError. The text follows the variant's own kind.
  if (auto* s = std::get_if<String>(&V)) return *s;
  if (auto* b = std::get_if<bool>(&V)) return *b ? u"True" : u"False";
  if (auto* i = std::get_if<int64_t>(&V)) return IntToStr(*i);
  if (auto* d = std::get_if<double>(&V)) return FloatToStr(*d);
  // Null returned early, so the only alternative left here is TDateTimeValue.
  return FormatDateTime(u"c", std::get<TDateTimeValue>(V).Value);
}

// An OnGetText handler replaces all formatting; the last argument tells it the display form is
// wanted. The const_cast is needed because the handler takes a non-const field.
String TField::DisplayText() const {
  if (OnGetText) {
    String text;
    OnGetText(const_cast<TField*>(this), text, true);
    return text;
  }
  return FormatValue(Value(), true);
}

String TField::Text() const {
  if (OnGetText) {
    String text;
    OnGetText(const_cast<TField*>(this), text, false);
    return text;
  }
  // Without a handler, Text is the plain form, which never applies DisplayFormat.
  return AsString();
}

String TField::AsString() const { return FormatValue(Value(), false); }

double TField::AsFloat() const {
  TVariant v = Value();
  return VarToDouble(v);
}

// A stored integer is returned exactly. Any other value is range-checked before llround, which
// rounds half away from zero (2.5 gives 3, -2.5 gives -3), and NaN fails the check as well. A true
// Boolean gives -1.
int64_t TField::AsInteger() const {
  TVariant v = Value();
  if (auto* i = std::get_if<int64_t>(&v)) return *i;
  const double d = VarToDouble(v);
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
    throw EVariantError("Could not convert variant into type (Int64): out of range");
  return static_cast<int64_t>(std::llround(d));
}

// Text matches "TRUE" or "FALSE" ignoring case and surrounding spaces; any other text must parse
// as a number, so "yes" raises EVariantError.
bool TField::AsBoolean() const {
  TVariant v = Value();
  if (auto* b = std::get_if<bool>(&v)) return *b;
  if (auto* s = std::get_if<String>(&v)) {
    const String u = UpperCase(Trim(*s));
    if (u == u"TRUE") return true;
    if (u == u"FALSE") return false;
  }
  return VarToDouble(v) != 0;
}

void TField::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  using T = TField;
  // Alignment is written out only when it was set explicitly, so a default alignment keeps
  // following the field's type.
  props.Enum("Alignment", &T::Alignment, &T::SetAlignment,
             {"taLeftJustify", "taRightJustify", "taCenter"})
      .Stored([](const TPersistent& o) { return static_cast<const T&>(o).FAlignmentSet; });
  props.Component("DataSet", &T::DataSet, &T::SetDataSet);
  props.String("DisplayLabel", &T::StoredDisplayLabel, &T::SetDisplayLabel);
  props.Integer("DisplayWidth", &T::StoredDisplayWidth, &T::SetDisplayWidth, 0);
  props.String("FieldName", &T::FieldName, &T::SetFieldName);
  props.Boolean("ReadOnly", &T::ReadOnly, &T::SetReadOnly, false);
  props.Boolean("Required", &T::Required, &T::SetRequired, false);
  props.Boolean("Visible", &T::Visible, &T::SetVisible, true);
}

// TDataSet ------------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) { RegisterDataClasses(); }

// FFields is cleared before the owned default fields are destroyed, so the list never holds a
// freed pointer.
TDataSet::~TDataSet() {
  // Concrete datasets close their source in their own destructor; here only the fields go.
  FFields.clear();
  FDefaultFields.clear();
  // The loop walks a copy because SetDataSet(nullptr) calls RemoveField, which erases from
  // FPersistentFields.
  for (TField* f : std::vector<TField*>(FPersistentFields)) f->SetDataSet(nullptr);
}

void TDataSet::DeclareProperties(TPropertyList& props) {
  TComponent::DeclareProperties(props);
  props.Boolean("Active", &TDataSet::Active, &TDataSet::SetActive, false);
}

void TDataSet::CheckActive() const {
  if (!FActive) throw EDatabaseError(ToUtf8(Name().empty() ? u"DataSet" : Name()) +
                                     ": Cannot perform this operation on a closed dataset");
}

void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // A destroyed persistent field leaves both the persistent list and the active field list.
  if (Operation == opRemove)
    if (auto* f = dynamic_cast<TField*>(AComponent)) RemoveField(f);
}

// Streaming is complete here, so a dataset stored as Active opens now with its fields and
// connection in place.
void TDataSet::Loaded() {
  TComponent::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::SetActive(bool Value) {
  if (ComponentState() & csLoading) {
    // Fields and the connection are not all there yet; Loaded opens.
    FStreamedActive = Value;
    return;
  }
  if (Value == FActive) return;
  if (Value) {
    // FActive is set only after binding succeeds. If binding throws, the lists are emptied and the
    // source closed, so the dataset stays fully closed.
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
    // Closing drops the default fields and resets the cursor to no row, with both Bof and Eof
    // true.
    FActive = false;
    FFields.clear();
    FDefaultFields.clear();
    FRow = -1;
    FEof = FBof = true;
    CloseSource();
  }
}

namespace {

enum class TKind { Text, Number, Date, Boolean, Other };

TKind KindOf(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: case ftMemo: case ftFmtMemo: return TKind::Text;
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: return TKind::Number;
    case ftDate: case ftTime: case ftDateTime: return TKind::Date;
    case ftBoolean: return TKind::Boolean;
    default: return TKind::Other;
  }
}

// Whether a persistent field of type f can show a column of type c. Numbers of any width
// read each other (an INTEGER column under a currency field), Booleans read integers, and a
// column of unknown type (a weakly typed database's expression) is taken as it comes.
bool Suits(TFieldType f, TFieldType c) {
  const TKind fk = KindOf(f), ck = KindOf(c);
  // A currency field over an INTEGER column passes because both are numbers; a string field over
  // an INTEGER column fails.
  if (c == ftUnknown || f == ftUnknown || fk == ck) return true;
  if (fk == TKind::Boolean && ck == TKind::Number) return true;
  if (fk == TKind::Number && ck == TKind::Boolean) return true;
  return false;
}

}  // namespace

// Field names match case-insensitively. Any failure here propagates to SetActive, which clears
// both lists and closes the source.
void TDataSet::BindFields(const std::vector<TColumnDef>& Columns) {
  FFields.clear();
  FDefaultFields.clear();
  auto same = [](const String& a, const String& b) { return UpperCase(a) == UpperCase(b); };
  if (FPersistentFields.empty()) {
    for (size_t i = 0; i < Columns.size(); ++i) {
      // Default fields follow the column order, each with its column index as FieldNo.
      std::unique_ptr<TField> f = CreateDefaultField(Columns[i].Type);
      f->SetFieldName(Columns[i].Name);
      f->FDataType = Columns[i].Type;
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
    // A field with a fixed type must suit its column; otherwise the field takes the column's type.
    if (f->TypeFixed()) {
      if (!Suits(f->DataType(), it->Type))
        throw EDatabaseError(ToUtf8(Name()) + ": Type mismatch for field '" +
                             ToUtf8(f->FieldName()) + "'");
    } else {
      f->FDataType = it->Type;
    }
    f->SetFieldNo(static_cast<int>(it - Columns.begin()));
    // A size already set on the persistent field wins over the column's size.
    if (f->Size() == 0) f->SetSize(it->Size);
    FFields.push_back(f);
  }
}

void TDataSet::AddField(TField* F) {
  // An open dataset's field list is fixed: a field joining now would read no column.
  if (FActive)
    throw EDatabaseError(ToUtf8(Name()) + ": Cannot perform this operation on an open dataset");
  // Adding the same field twice keeps a single entry.
  if (std::find(FPersistentFields.begin(), FPersistentFields.end(), F) == FPersistentFields.end())
    FPersistentFields.push_back(F);
}

void TDataSet::RemoveField(TField* F) {
  std::erase(FPersistentFields, F);
  std::erase(FFields, F);
}

// On an empty result FRow is -1 and both Bof and Eof are true.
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

// At the last row Next only sets Eof and leaves FRow: with 3 rows and FRow 2, FRow stays 2.
void TDataSet::Next() {
  CheckActive();
  if (FRow + 1 < RowCount()) {
    ++FRow;
    FBof = false;
  } else {
    FEof = true;
  }
}

// Moving back always clears Eof unless there are no rows; at row 0 Bof is set and the row stays.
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

// RecNo is 1-based, and 0 when the dataset is closed or has no current row.
int64_t TDataSet::RecNo() const { return FActive && FRow >= 0 ? FRow + 1 : 0; }

int64_t TDataSet::RecordCount() const { return FActive ? RowCount() : 0; }

TBookmark TDataSet::GetBookmark() const { return FActive ? TBookmark{FRow} : TBookmark{}; }

// An empty bookmark is ignored even on a closed dataset; a row past the current row count raises
// "Record not found".
void TDataSet::GotoBookmark(const TBookmark& B) {
  if (B.Empty()) return;
  CheckActive();
  if (B.Row >= RowCount()) throw EDatabaseError("Record not found");
  FRow = B.Row;
  FEof = FBof = false;
}

// While the dataset is closed, persistent fields are searched as well, so they can be found and
// configured before opening.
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

// With no current row, as on an empty result, the value is null instead of calling CellValue.
TVariant TDataSet::FieldValue(int Index) const {
  CheckActive();
  if (FRow < 0 || Index < 0) return TVariant{};
  return CellValue(FRow, Index);
}
