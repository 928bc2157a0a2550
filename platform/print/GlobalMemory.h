// Movable global memory blocks, the way the printer object hands out its device mode: a
// handle is a small integer naming a byte block; locking yields a pointer that stays valid
// until the matching unlock. Blocks are process-wide and used from the UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

using HGLOBAL = uint32_t;  // 0 is "no block"

enum : uint32_t { GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42 };

// A new block of `size` bytes (zeroed always: handing out stale bytes buys nothing); 0 when
// the size is above the sanity limit of 64 MiB.
HGLOBAL GlobalAlloc(uint32_t flags, size_t size);
// A pointer to the block's bytes and one more lock; nullptr for an unknown handle.
uint8_t* GlobalLock(HGLOBAL h);
// Drops one lock; true while the block is still locked afterwards (as the platform reports it).
bool GlobalUnlock(HGLOBAL h);
// The block's size in bytes; 0 for an unknown handle.
size_t GlobalSize(HGLOBAL h);
// Frees the block; returns 0 on success and the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL h);
