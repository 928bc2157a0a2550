#include "platform/data/MemDataSet.h"

namespace vx {

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TMemDataSet::~TMemDataSet() {
  if (Active()) Close();
}

void TMemDataSet::AddColumn(const String& Name, TFieldType Type, Integer Size) {
  if (Active()) throw EDatabaseError("Cannot change the columns of an open dataset");
  FColumns.push_back(TColumnDef{Name, Type, Size});
  for (auto& r : FRows) r.resize(FColumns.size());
}

void TMemDataSet::ClearColumns() {
  if (Active()) throw EDatabaseError("Cannot change the columns of an open dataset");
  FColumns.clear();
  FRows.clear();
}

void TMemDataSet::AppendRow(std::vector<TVariant> Values) {
  if (Values.size() > FColumns.size())
    throw EDatabaseError("Row has more values than the dataset has columns");
  Values.resize(FColumns.size());
  FRows.push_back(std::move(Values));
}

void TMemDataSet::ClearRows() {
  FRows.clear();
  if (Active()) First();
}

std::vector<TDataSet::TColumnDef> TMemDataSet::OpenSource() { return FColumns; }

}  // namespace vx
