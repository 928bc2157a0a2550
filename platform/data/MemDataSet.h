// An in-memory dataset: the application (or a test) describes the columns and appends rows;
// Open makes them readable through the ordinary dataset interface.
//
// The rows are kept encoded, one after the other in one buffer (a kind byte, then the value:
// eight bytes for a number or a date, one for a Boolean, a length and the UTF-16 units for a
// text), not as variants: a row of six short cells takes about 90 bytes instead of 280, which
// is most of what a long in-memory report holds besides its pages.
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
  int64_t RowCount() const override { return static_cast<int64_t>(FRowStarts.size()); }
  TVariant CellValue(int64_t Row, int Col) const override;

 private:
  std::vector<TColumnDef> FColumns;
  // The encoded rows in blocks of at least 256 kB that never move once written (a growing
  // single buffer would be copied at each doubling and leave the old copies in the heap).
  // A row starts at FRowStarts[row]: block << 32 | offset, and never spans two blocks.
  std::vector<std::vector<uint8_t>> FBlocks;
  std::vector<uint64_t> FRowStarts;
  std::vector<uint8_t> FRow;  // the row being encoded
  void StoreRow();  // appends FRow

};

}  // namespace vx
