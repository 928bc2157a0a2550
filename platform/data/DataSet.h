// Datasets: the cursor over a table of records that the list report walks, and its fields.
//
// TDataSet is the abstract cursor (navigation with the Eof/Bof rules, bookmarks, field lookup
// by name, the controls counter); a concrete dataset supplies the rows. TField is one column
// of the current record with the display behaviour a report needs (display text in the
// Japanese locale's forms, display label and width, alignment, data type, display format,
// OnGetText). Two datasets exist: TQuery (Query.h), which runs SQL through a database alias,
// and TMemDataSet (MemDataSet.h), an in-memory table for tests and programs that build their
// data themselves.
//
// Navigation rules (what a report relies on):
//   First   moves to the first record; Eof and Bof are True on an empty dataset.
//   Next    moves one record on; at the last record the position stays and Eof becomes True.
//   Prior   moves one record back and clears Eof; at the first record the position stays and
//           Bof becomes True.
// Moves to a neighbouring record are O(1). A closed dataset raises EDatabaseError on every
// move and field access.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

// The platform's field data types (same members in the same order).
enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint
};

// A field value as the platform's variant: null, Boolean, integer, floating point, text,
// or a date/time (days since 1899-12-30, the fraction is the time of day).
struct TDateTimeValue {
  double Value = 0;
  bool operator==(const TDateTimeValue&) const = default;
};
using TVariant = std::variant<std::monostate, bool, int64_t, double, String, TDateTimeValue>;

// The platform's conversion of a variant to Double: numbers and Booleans convert, text that
// reads as a number converts; null and other text raise EVariantError (a conversion error).
class EVariantError : public EConvertError { using EConvertError::EConvertError; };
double VarToDouble(const TVariant& V);
bool VarIsNull(const TVariant& V);

// A position in a dataset. Empty for a closed dataset.
struct TBookmark {
  int64_t Row = -1;
  bool Empty() const { return Row < 0; }
  bool operator==(const TBookmark&) const = default;
};

class TDataSet;

// One field of a dataset. The DataSet gives its value for the current record.
class TField : public TComponent {
 public:
  // Sender, the text to fill in, and whether the display text (not the edit text) is asked.
  using TFieldGetTextEvent = std::function<void(TField* Sender, String& Text, bool DisplayText)>;

  explicit TField(TComponent* AOwner);
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* Value);
  const String& FieldName() const { return FFieldName; }
  void SetFieldName(const String& v) { FFieldName = v; }
  TFieldType DataType() const { return FDataType; }
  // Persistent field classes fix their type; a dataset sets it for the fields it makes.
  void SetDataType(TFieldType v) { FDataType = v; }
  // Index of the field in the dataset's row, set by the dataset when it opens.
  int FieldNo() const { return FFieldNo; }
  void SetFieldNo(int v) { FFieldNo = v; }
  // Length of a string field in characters (0 for other types).
  Integer Size() const { return FSize; }
  void SetSize(Integer v) { FSize = v; }

  // The label a report prints over the column: DisplayLabel when set, else FieldName.
  String DisplayLabel() const;
  void SetDisplayLabel(const String& v) { FDisplayLabel = v; }
  // The stored values behind DisplayLabel and DisplayWidth (empty / 0 when not set).
  const String& StoredDisplayLabel() const { return FDisplayLabel; }
  Integer StoredDisplayWidth() const { return FDisplayWidth; }
  // Width in characters: the stored value when set, else the type's default.
  Integer DisplayWidth() const;
  void SetDisplayWidth(Integer v) { FDisplayWidth = v; }
  // taRightJustify for numbers, taLeftJustify otherwise, unless set.
  TAlignment Alignment() const;
  void SetAlignment(TAlignment v) { FAlignment = v; FAlignmentSet = true; }
  // The format of a numeric field (FormatFloat syntax); empty for other fields, whatever was
  // stored for them.
  const String& DisplayFormat() const;
  void SetDisplayFormat(const String& v) { FDisplayFormat = v; }
  // A float field that shows as money (the platform's TFloatField.Currency).
  bool Currency() const { return FCurrency || FDataType == ftCurrency; }
  void SetCurrency(bool v) { FCurrency = v; }
  // Kept for stored forms; the report layer reads no further than that.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool Required() const { return FRequired; }
  void SetRequired(bool v) { FRequired = v; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool v) { FVisible = v; }

  TVariant Value() const;
  bool IsNull() const;
  // The text a report prints: OnGetText when assigned, else the value formatted by type in
  // the locale's forms: integers plain, floats in the shortest form (15 digits), money as
  // "¥1,234" / "-¥1,234", dates yyyy/mm/dd, date-times with h:nn:ss unless the time is 0,
  // times h:nn:ss, Booleans True/False; a numeric DisplayFormat (FormatFloat) wins over the
  // type's form. Null gives an empty text. A value the type cannot read (text in a number
  // column of a weakly typed database) is shown as it is rather than lost.
  String DisplayText() const;
  // The edit text: OnGetText (with DisplayText false) when assigned, else as AsString.
  String Text() const;
  // The value as plain text, without DisplayFormat, currency form or OnGetText.
  String AsString() const;
  double AsFloat() const;    // EVariantError for null or non-numeric text
  int64_t AsInteger() const;
  bool AsBoolean() const;

  TFieldGetTextEvent OnGetText;

  void DeclareProperties(TPropertyList& props) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The value formatted without OnGetText; DisplayText true for the display form.
  virtual String FormatValue(const TVariant& V, bool DisplayText) const;
  // Persistent field classes fix their type: opening a dataset then checks that the column
  // suits it instead of taking the column's type.
  void FixDataType(TFieldType t) { FDataType = t; FTypeFixed = true; }
  bool TypeFixed() const { return FTypeFixed; }

 private:
  friend class TDataSet;
  TDataSet* FDataSet = nullptr;
  String FFieldName, FDisplayLabel, FDisplayFormat;
  TFieldType FDataType = ftUnknown;
  int FFieldNo = -1;
  Integer FSize = 0;
  Integer FDisplayWidth = 0;  // 0 = the type's default
  TAlignment FAlignment = taLeftJustify;
  bool FAlignmentSet = false;
  bool FCurrency = false;
  bool FTypeFixed = false;
  bool FReadOnly = false, FRequired = false, FVisible = true;
};

// The cursor. Concrete datasets implement the protected row access.
class TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  bool Active() const { return FActive; }
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  void First();
  void Next();
  void Prior();
  void Last();
  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  // Current record number from 1 (0 for an empty or closed dataset).
  int64_t RecNo() const;
  int64_t RecordCount() const;

  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& B);
  void FreeBookmark(TBookmark& B) { B = TBookmark{}; }

  // Data-aware controls do not follow moves while the counter is above 0.
  void DisableControls() { ++FDisableCount; }
  void EnableControls() { if (FDisableCount > 0) --FDisableCount; }
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // Case-insensitive. FieldByName raises EDatabaseError "Field 'X' not found"; FindField
  // gives nil. Persistent fields (bound through their DataSet property) replace the default
  // fields; while the dataset is closed only they can be found.
  TField* FieldByName(const String& Name) const;
  TField* FindField(const String& Name) const;
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int Index) const;

  // The current record's value of the field at Index (for TField::Value).
  TVariant FieldValue(int Index) const;

  // Active is stored; a form read with Active True opens in Loaded.
  void DeclareProperties(TPropertyList& props) override;

 protected:
  // Opens the source and describes its columns (name, type, size, in order); the rows are
  // then available through RowCount and CellValue. Raises EDatabaseError with the driver's
  // message; on failure nothing is left half-open.
  struct TColumnDef {
    String Name;
    TFieldType Type = ftUnknown;
    Integer Size = 0;
  };
  virtual std::vector<TColumnDef> OpenSource() = 0;
  virtual void CloseSource() = 0;
  virtual int64_t RowCount() const = 0;
  virtual TVariant CellValue(int64_t Row, int Col) const = 0;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // A dataset opened from a stored form opens once the whole form is read.
  void Loaded() override;

 private:
  friend class TField;
  void AddField(TField* F);     // persistent field bound to this dataset
  void RemoveField(TField* F);
  void BindFields(const std::vector<TColumnDef>& Columns);
  void CheckActive() const;

  bool FActive = false;
  bool FStreamedActive = false;
  bool FEof = true, FBof = true;
  int64_t FRow = -1;
  int FDisableCount = 0;
  std::vector<TField*> FFields;                    // in row order once open
  std::vector<TField*> FPersistentFields;          // created by a form, not owned here
  std::vector<std::unique_ptr<TField>> FDefaultFields;  // made on open, freed on close
};
