/*
 * Declares the stored properties of each persistent field class, each declaration calling its base
 * class's first so the inherited properties are declared as well, and gives TBooleanField its
 * display texts. CreateDefaultField picks the field class a dataset makes for a column type when
 * it has no persistent fields. RegisterDataClasses makes the field classes, TQuery and TMemDataSet
 * known under their stored names, once per process.
 */
#include "platform/data/Fields.h"

#include <mutex>

#include "platform/data/MemDataSet.h"
#include "platform/data/Query.h"

using namespace vx;

void TStringField::DeclareProperties(TPropertyList& props) {
  // The base class's properties come first, so a string field also carries every TField property.
  TField::DeclareProperties(props);
  using T = TStringField;
  props.Boolean("FixedChar", &T::FixedChar, &T::SetFixedChar, false);
  props.Integer("Size", &T::Size, &T::SetSize, 20);
  props.Boolean("Transliterate", &T::Transliterate, &T::SetTransliterate, true);
}

void TNumericField::DeclareProperties(TPropertyList& props) {
  TField::DeclareProperties(props);
  using T = TNumericField;
  props.String("DisplayFormat", &T::DisplayFormat, &T::SetDisplayFormat);
  props.String("EditFormat", &T::EditFormat, &T::SetEditFormat);
}

void TIntegerField::DeclareProperties(TPropertyList& props) {
  TNumericField::DeclareProperties(props);
  using T = TIntegerField;
  props.Integer("MaxValue", &T::MaxValue, &T::SetMaxValue, 0);
  props.Integer("MinValue", &T::MinValue, &T::SetMinValue, 0);
}

void TFloatField::DeclareProperties(TPropertyList& props) {
  TNumericField::DeclareProperties(props);
  using T = TFloatField;
  // Currency has no fixed default: it is stored only when it differs from CurrencyDefault, which
  // TCurrencyField sets to true. A TFloatField therefore stores Currency = True, and a
  // TCurrencyField stores Currency = False.
  props.Boolean("Currency", &T::StoredCurrency, &T::SetStoredCurrency)
      .Stored([](const TPersistent& o) {
        const auto& f = static_cast<const T&>(o);
        return f.StoredCurrency() != f.CurrencyDefault();
      });
  props.Float("MaxValue", &T::MaxValue, &T::SetMaxValue, 0.0);
  props.Float("MinValue", &T::MinValue, &T::SetMinValue, 0.0);
  // 15 matches FPrecision's initial value in the header.
  props.Integer("Precision", &T::Precision, &T::SetPrecision, 15);
}

void TBCDField::DeclareProperties(TPropertyList& props) {
  TNumericField::DeclareProperties(props);
  using T = TBCDField;
  props.Boolean("Currency", &T::StoredCurrency, &T::SetStoredCurrency, false);
  props.Integer("Precision", &T::Precision, &T::SetPrecision, 0);
  props.Integer("Size", &T::Size, &T::SetSize, 4);
}

void TDateTimeField::DeclareProperties(TPropertyList& props) {
  TField::DeclareProperties(props);
  using T = TDateTimeField;
  // The stored name DisplayFormat maps to StoredDisplayFormat, which is kept for the form and is
  // not used for the display text.
  props.String("DisplayFormat", &T::StoredDisplayFormat, &T::SetStoredDisplayFormat);
}

void TBooleanField::DeclareProperties(TPropertyList& props) {
  TField::DeclareProperties(props);
  using T = TBooleanField;
  props.String("DisplayValues", &T::DisplayValues, &T::SetDisplayValues);
}

// The base text is replaced only when it is exactly "True" or "False". With "Yes;No", True gives
// "Yes" and False gives "No". With "Yes" (no ';'), False gives an empty text. With ";No", True
// gives an empty text. An empty DisplayValues keeps "True" and "False".
String TBooleanField::FormatValue(const TVariant& V, bool DisplayText) const {
  String plain = TField::FormatValue(V, DisplayText);
  const size_t semi = FDisplayValues.find(u';');
  if (FDisplayValues.empty() || (plain != u"True" && plain != u"False")) return plain;
  if (plain == u"True") return semi == String::npos ? FDisplayValues : FDisplayValues.substr(0, semi);
  return semi == String::npos ? String() : FDisplayValues.substr(semi + 1);
}

// ftFixedChar, ftWideString and ftMemo all get a TStringField, whose constructor fixes the type to
// ftString. Any type not listed gets a plain TField. Every field is made with no owner component.
std::unique_ptr<TField> vx::CreateDefaultField(TFieldType Type) {
  switch (Type) {
    case ftString: case ftFixedChar: case ftWideString: case ftMemo:
      return std::make_unique<TStringField>(nullptr);
    case ftSmallint: return std::make_unique<TSmallintField>(nullptr);
    case ftInteger: return std::make_unique<TIntegerField>(nullptr);
    case ftWord: return std::make_unique<TWordField>(nullptr);
    case ftAutoInc: return std::make_unique<TAutoIncField>(nullptr);
    case ftLargeint: return std::make_unique<TLargeintField>(nullptr);
    case ftFloat: return std::make_unique<TFloatField>(nullptr);
    case ftCurrency: return std::make_unique<TCurrencyField>(nullptr);
    case ftBCD: return std::make_unique<TBCDField>(nullptr);
    case ftDate: return std::make_unique<TDateField>(nullptr);
    case ftTime: return std::make_unique<TTimeField>(nullptr);
    case ftDateTime: return std::make_unique<TDateTimeField>(nullptr);
    case ftBoolean: return std::make_unique<TBooleanField>(nullptr);
    default: return std::make_unique<TField>(nullptr);
  }
}

void vx::RegisterDataClasses() {
  // call_once runs the registrations once even when several threads make their first dataset at
  // the same time. Later calls return at once. If a registration throws, the next call tries
  // again.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterClass<TField>("TField");
    RegisterClass<TStringField>("TStringField");
    RegisterClass<TNumericField>("TNumericField");
    RegisterClass<TSmallintField>("TSmallintField");
    RegisterClass<TIntegerField>("TIntegerField");
    RegisterClass<TWordField>("TWordField");
    RegisterClass<TAutoIncField>("TAutoIncField");
    RegisterClass<TLargeintField>("TLargeintField");
    RegisterClass<TFloatField>("TFloatField");
    RegisterClass<TCurrencyField>("TCurrencyField");
    RegisterClass<TBCDField>("TBCDField");
    RegisterClass<TDateField>("TDateField");
    RegisterClass<TTimeField>("TTimeField");
    RegisterClass<TDateTimeField>("TDateTimeField");
    RegisterClass<TBooleanField>("TBooleanField");
    RegisterClass<TQuery>("TQuery");
    RegisterClass<TMemDataSet>("TMemDataSet");
  });
}
