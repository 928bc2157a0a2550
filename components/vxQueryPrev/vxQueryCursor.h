// The list report's cursor over its dataset, as the layout sees it. The neighbour tests of
// every row (is this the last record, does a column change at the next one) each move the
// dataset one record and back; the display texts read on the way are kept for the record
// they belong to, so every record's texts are formatted once for the comparisons however
// many rows ask.
#pragma once
#include <vector>

#include "vxQueryPrev/vxQueryPrev.h"

class TvxQueryPrev::TDataCursor : public vx::query::TLayoutCursor {
 public:
  explicit TDataCursor(TDataSet& DataSet) : FDataSet(DataSet) {}

  void SetFields(const std::vector<TField*>& Fields) {
    FFields = Fields;
    FCur.Reset(Fields.size());
    FNext.Reset(Fields.size());
  }

  void First() override { FDataSet.First(); }
  void Next() override { FDataSet.Next(); }
  bool Eof() const override { return FDataSet.Eof(); }

  bool IsLast() override {
    const int64_t row = FDataSet.GetBookmark().Row;
    if (row == FLastKnownRow) return FLastKnown;
    FDataSet.Next();
    const bool last = FDataSet.Eof();
    if (!last) FDataSet.Prior();
    FLastKnownRow = row;
    FLastKnown = last;
    return last;
  }

  bool ChangesAtNext(int Col) override {
    const int64_t row = FDataSet.GetBookmark().Row;
    if (IsLast()) return false;
    const String& cur = Text(FCur, row, Col);
    if (FNext.Row != row + 1) FNext.Clear(row + 1);
    if (!FNext.Has[Col]) {
      FDataSet.Next();
      // Reading the next record's texts in one visit saves the moves of the other columns.
      for (size_t i = 0; i < FFields.size(); ++i)
        if (!FNext.Has[i] && (int(i) == Col || FWatched.empty() || FWatched[i])) Fill(FNext, i);
      FDataSet.Prior();
    }
    return cur != FNext.Texts[Col];
  }

  // A value that cannot be added (a null, a text) ends the run with an error that says which
  // column and which record hold it, so the user can find and correct the row.
  double SumValue(int Col) override {
    TField& field = *FFields[Col];
    const TVariant value = field.Value();
    try {
      return VarToDouble(value);
    } catch (const EConvertError&) {
      std::string what;
      if (VarIsNull(value)) {
        what = "has no value (NULL)";
      } else {
        const String* held = std::get_if<String>(&value);
        String text = held ? *held : field.AsString();
        if (text.size() > 40) text = text.substr(0, 40) + u"...";
        what = "holds \"" + vx::ToUtf8(text) + "\", which is not a number";
      }
      throw EVariantError("Cannot sum the column " + vx::ToUtf8(field.FieldName()) + ": record " +
                          std::to_string(FDataSet.RecNo()) + " " + what);
    }
  }

  // The columns whose next-record texts are read together.
  void Watch(std::vector<bool> Columns) { FWatched = std::move(Columns); }

 private:
  struct TTexts {
    int64_t Row = -1;
    std::vector<String> Texts;
    std::vector<bool> Has;
    void Reset(size_t n) {
      Row = -1;
      Texts.assign(n, String());
      Has.assign(n, false);
    }
    void Clear(int64_t r) {
      Row = r;
      std::fill(Has.begin(), Has.end(), false);
    }
  };
  void Fill(TTexts& T, size_t i) {
    T.Texts[i] = FFields[i]->DisplayText();
    T.Has[i] = true;
  }
  const String& Text(TTexts& T, int64_t row, int Col) {
    if (T.Row != row) {
      if (FNext.Row == row) std::swap(T, FNext);  // yesterday's next record is today's
      else T.Clear(row);
    }
    if (!T.Has[Col]) Fill(T, Col);
    return T.Texts[Col];
  }

  TDataSet& FDataSet;
  std::vector<TField*> FFields;
  std::vector<bool> FWatched;
  TTexts FCur, FNext;
  int64_t FLastKnownRow = -2;
  bool FLastKnown = false;
};
