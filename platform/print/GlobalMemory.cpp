#include "platform/print/GlobalMemory.h"

#include <map>
#include <memory>

namespace {

struct TBlock {
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Size = 0;
  int Locks = 0;
};

constexpr size_t kMaxBlock = size_t{64} << 20;

// Never destroyed: the global printer object frees its block during static destruction,
// which may come after this table's own destructor would have run.
std::map<HGLOBAL, TBlock>& Blocks() {
  static auto* blocks = new std::map<HGLOBAL, TBlock>;
  return *blocks;
}

HGLOBAL& NextHandle() {
  static HGLOBAL next = 0x1000;
  return next;
}

}  // namespace

HGLOBAL GlobalAlloc(uint32_t, size_t size) {
  if (size > kMaxBlock) return 0;
  HGLOBAL h = NextHandle()++;
  if (h == 0) h = NextHandle()++;  // wrapped around: 0 stays "no block"
  TBlock b;
  b.Bytes = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);  // value-initialised: zeroed
  b.Size = size;
  Blocks()[h] = std::move(b);
  return h;
}

uint8_t* GlobalLock(HGLOBAL h) {
  auto it = Blocks().find(h);
  if (it == Blocks().end()) return nullptr;
  ++it->second.Locks;
  return it->second.Bytes.get();
}

bool GlobalUnlock(HGLOBAL h) {
  auto it = Blocks().find(h);
  if (it == Blocks().end() || it->second.Locks == 0) return false;
  return --it->second.Locks > 0;
}

size_t GlobalSize(HGLOBAL h) {
  auto it = Blocks().find(h);
  return it == Blocks().end() ? 0 : it->second.Size;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  return Blocks().erase(h) ? 0 : h;
}
