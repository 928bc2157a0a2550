// The process's memory as the system sees it.
#pragma once

namespace vx {

// Hands the pages of the heap that nothing uses any more back to the system. The heap keeps
// freed memory for reuse, so a large burst let go at once (the rows of a closed query) would
// otherwise stay in the process's size for the rest of its life, and memory that other
// threads ask for later (their own heaps) would come on top of it.
void ReturnFreedMemory();

}  // namespace vx
