// An in-memory dataset: the application (or a test) describes the columns and appends rows;
// Open makes them readable through the ordinary dataset interface.
#pragma once
#include <vector>

#include "platform/data/DataSet.h"

namespace vx {

class TMemDataSet : public TDataSet {
 public:
  explicit TMemDataSet(TComponent* AOwner);
  ~TMemDataSet() override;

  // Columns can be changed only while the dataset is closed.
  void AddColumn(const String& Name, TFieldType Type, Integer Size = 0);
  void ClearColumns();
  // Rows can be appended at any time; a row with fewer values than columns is padded with
  // nulls, one with more raises EDatabaseError.
  void AppendRow(std::vector<TVariant> Values);
  void ClearRows();

 protected:
  std::vector<TColumnDef> OpenSource() override;
  void CloseSource() override {}
  int64_t RowCount() const override { return static_cast<int64_t>(FRows.size()); }
  TVariant CellValue(int64_t Row, int Col) const override { return FRows[Row][Col]; }

 private:
  std::vector<TColumnDef> FColumns;
  std::vector<std::vector<TVariant>> FRows;
};

}  // namespace vx
