// The persistent field classes a stored form names. Each fixes its data type and publishes
// the properties a stored form of such a field carries; a form binds a field to its dataset
// through the field's DataSet property, and the field then replaces the dataset's default
// field of that name (so a TCurrencyField shows a plain number column as money).
#pragma once
#include <memory>

#include "platform/data/DataSet.h"

class TStringField : public TField {
 public:
  explicit TStringField(TComponent* AOwner) : TField(AOwner) { FixDataType(ftString); }
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool v) { FFixedChar = v; }
  bool Transliterate() const { return FTransliterate; }
  void SetTransliterate(bool v) { FTransliterate = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  bool FFixedChar = false, FTransliterate = true;
};

// Numbers: DisplayFormat (FormatFloat picture) for the display text, EditFormat kept.
class TNumericField : public TField {
 public:
  using TField::TField;
  const String& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const String& v) { FEditFormat = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  String FEditFormat;
};

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { FixDataType(ftInteger); }
  int64_t MaxValue() const { return FMaxValue; }
  void SetMaxValue(int64_t v) { FMaxValue = v; }
  int64_t MinValue() const { return FMinValue; }
  void SetMinValue(int64_t v) { FMinValue = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  int64_t FMaxValue = 0, FMinValue = 0;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { FixDataType(ftSmallint); }
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* AOwner) : TIntegerField(AOwner) { FixDataType(ftWord); }
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) { FixDataType(ftAutoInc); }
};

class TLargeintField : public TNumericField {
 public:
  explicit TLargeintField(TComponent* AOwner) : TNumericField(AOwner) { FixDataType(ftLargeint); }
};

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TComponent* AOwner) : TNumericField(AOwner) { FixDataType(ftFloat); }
  // The stored flag itself (Currency() also answers True for ftCurrency columns).
  bool StoredCurrency() const { return FStoredCurrency; }
  void SetStoredCurrency(bool v) { FStoredCurrency = v; SetCurrency(v); }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer v) { FPrecision = v; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double v) { FMaxValue = v; }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double v) { FMinValue = v; }
  void DeclareProperties(TPropertyList& props) override;

 protected:
  friend class TCurrencyField;
  // The Currency default a stored form omits.
  bool CurrencyDefault() const { return FCurrencyDefault; }
  void SetCurrencyDefault(bool v) { FCurrencyDefault = v; SetStoredCurrency(v); }

 private:
  bool FStoredCurrency = false, FCurrencyDefault = false;
  Integer FPrecision = 15;
  double FMaxValue = 0, FMinValue = 0;
};

// A float field that shows as money unless its stored form says Currency = False.
class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    FixDataType(ftCurrency);
    SetCurrencyDefault(true);
  }
};

class TBCDField : public TNumericField {
 public:
  explicit TBCDField(TComponent* AOwner) : TNumericField(AOwner) { FixDataType(ftBCD); }
  bool StoredCurrency() const { return Currency(); }
  void SetStoredCurrency(bool v) { SetCurrency(v); }
  Integer Precision() const { return FPrecision; }
  void SetPrecision(Integer v) { FPrecision = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  Integer FPrecision = 0;
};

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* AOwner) : TField(AOwner) { FixDataType(ftDateTime); }
  // Stored for the form's sake; the display text keeps the locale's forms (the display
  // format is a numeric field's alone).
  const String& StoredDisplayFormat() const { return FStoredFormat; }
  void SetStoredDisplayFormat(const String& v) { FStoredFormat = v; }
  void DeclareProperties(TPropertyList& props) override;

 private:
  String FStoredFormat;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { FixDataType(ftDate); }
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { FixDataType(ftTime); }
};

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* AOwner) : TField(AOwner) { FixDataType(ftBoolean); }
  // "Yes;No": the display texts of True and False (empty: True and False).
  const String& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const String& v) { FDisplayValues = v; }
  void DeclareProperties(TPropertyList& props) override;

 protected:
  String FormatValue(const TVariant& V, bool DisplayText) const override;

 private:
  String FDisplayValues;
};

namespace vx {
// The field class a dataset makes for a column of type Type when no persistent fields exist.
std::unique_ptr<TField> CreateDefaultField(TFieldType Type);

// Registers the field classes, TQuery and TMemDataSet under their stored class names. Every
// dataset's constructor calls it; a program that reads a stored form before it has made any
// dataset calls it first. Idempotent.
void RegisterDataClasses();
}  // namespace vx
