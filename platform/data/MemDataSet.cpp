/*
 * Keeps the rows as encoded bytes. Encode writes each cell as its variant index followed by the
 * value's raw bytes, Decode walks the same layout, and StoreRow copies a finished row into the
 * last block. CellValue finds a row through its packed start and skips the cells before the one
 * asked for, so reading a cell costs time in proportion to its column number. AddColumn encodes
 * the stored rows again with a null added at the end.
 */
#include "platform/data/MemDataSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vx {

namespace {

// The kind byte of a cell is the variant's index.
static_assert(std::is_same_v<std::variant_alternative_t<1, TVariant>, bool> &&
              std::is_same_v<std::variant_alternative_t<2, TVariant>, int64_t> &&
              std::is_same_v<std::variant_alternative_t<3, TVariant>, double> &&
              std::is_same_v<std::variant_alternative_t<4, TVariant>, String> &&
              std::is_same_v<std::variant_alternative_t<5, TVariant>, TDateTimeValue> &&
              std::is_trivially_copyable_v<TDateTimeValue>);

// memcpy needs no alignment, since cells sit at any byte offset. Values are written in the host's
// byte order.
template <class T> void Put(std::vector<uint8_t>& out, const T& v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}
template <class T> T Get(const uint8_t*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

// Byte counts per cell: a null takes the kind byte alone (1 byte), a Boolean 2, an integer or a
// double 9. A text takes 5 plus 2 per UTF-16 unit, so "ab" takes 9 bytes.
void Encode(std::vector<uint8_t>& out, const TVariant& v) {
  out.push_back(static_cast<uint8_t>(v.index()));
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(x ? 1 : 0);
        } else if constexpr (std::is_same_v<T, String>) {
          // The length is stored as a uint32_t, so a longer text is refused rather than cut short.
          if (x.size() > UINT32_MAX) throw EDatabaseError("Text of more than 4 G characters in a row");
          Put(out, static_cast<uint32_t>(x.size()));
          const size_t at = out.size();
          out.resize(at + x.size() * sizeof(char16_t));
          std::memcpy(out.data() + at, x.data(), x.size() * sizeof(char16_t));
        } else {
          Put(out, x);
        }
      },
      v);
}

// Steps over one cell (Read: and gives its value).
template <bool Read> TVariant Decode(const uint8_t*& p) {
  // Kind 0, or any unknown byte, gives null and reads nothing more. When Read is false, a text is
  // skipped without being copied, because p moves past its units before the early return.
  switch (*p++) {
    case 1: return bool(*p++ != 0);
    case 2: return Get<int64_t>(p);
    case 3: return Get<double>(p);
    case 4: {
      const uint32_t n = Get<uint32_t>(p);
      const uint8_t* units = p;
      p += n * sizeof(char16_t);
      if constexpr (!Read) return {};
      String s(n, u'\0');
      std::memcpy(s.data(), units, n * sizeof(char16_t));
      return s;
    }
    case 5: return Get<TDateTimeValue>(p);
    default: return {};
  }
}

}  // namespace

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TMemDataSet::~TMemDataSet() {
  if (Active()) Close();
}

void TMemDataSet::AddColumn(const String& Name, TFieldType Type, Integer Size) {
  if (Active()) throw EDatabaseError("Cannot change the columns of an open dataset");
  FColumns.push_back(TColumnDef{Name, Type, Size});
  // With no stored rows, only the column list changes.
  if (FRowStarts.empty()) return;
  // Every row gets a null for the new column: the rows are encoded again.
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<uint64_t> starts;
  // The old blocks move into locals. StoreRow can then rebuild FBlocks and FRowStarts while the
  // old rows are still read from blocks that stay alive until the loop ends.
  blocks.swap(FBlocks);
  starts.swap(FRowStarts);
  for (uint64_t start : starts) {
    // The high 32 bits give the block and the low 32 the offset. For example, 0x0000000200000010
    // means block 2, offset 16.
    const uint8_t* begin = blocks[start >> 32].data() + uint32_t(start);
    const uint8_t* p = begin;
    // FColumns already holds the new column, so c + 1 < size skips exactly the old cells and
    // leaves p at the end of the row.
    for (size_t c = 0; c + 1 < FColumns.size(); ++c) Decode<false>(p);
    FRow.assign(begin, p);
    // 0 is the kind byte of a null.
    FRow.push_back(0);
    StoreRow();
  }
}

void TMemDataSet::StoreRow() {
  constexpr size_t kBlock = size_t{256} << 10;
  // A new block is started when the row would go past the reserved capacity. Because of this,
  // insert never reallocates and stored offsets stay valid. With 262,100 bytes used, a 90-byte row
  // opens a new block. A row larger than 256 KiB gets a block of its own size.
  if (FBlocks.empty() || FBlocks.back().size() + FRow.size() > FBlocks.back().capacity()) {
    FBlocks.emplace_back();
    FBlocks.back().reserve(std::max(kBlock, FRow.size()));
  }
  std::vector<uint8_t>& block = FBlocks.back();
  FRowStarts.push_back(uint64_t(FBlocks.size() - 1) << 32 | block.size());
  block.insert(block.end(), FRow.begin(), FRow.end());
}

void TMemDataSet::ClearColumns() {
  if (Active()) throw EDatabaseError("Cannot change the columns of an open dataset");
  FColumns.clear();
  FBlocks.clear();
  FRowStarts.clear();
}

void TMemDataSet::AppendRow(std::vector<TVariant> Values) {
  if (Values.size() > FColumns.size())
    throw EDatabaseError("Row has more values than the dataset has columns");
  // Missing values become std::monostate, which is null.
  Values.resize(FColumns.size());
  FRow.clear();
  // FRow is reused between calls, so its capacity is kept.
  for (const TVariant& v : Values) Encode(FRow, v);
  StoreRow();
}

TVariant TMemDataSet::CellValue(int64_t Row, int Col) const {
  const uint64_t start = FRowStarts[size_t(Row)];
  const uint8_t* p = FBlocks[start >> 32].data() + uint32_t(start);
  for (int c = 0; c < Col; ++c) Decode<false>(p);
  return Decode<true>(p);
}

void TMemDataSet::ClearRows() {
  FBlocks.clear();
  FRowStarts.clear();
  // An open dataset is moved back to First over the now empty rows.
  if (Active()) First();
}

// The dataset receives a copy of the column definitions.
std::vector<TDataSet::TColumnDef> TMemDataSet::OpenSource() { return FColumns; }

}  // namespace vx
