// Byte-level helpers shared by the stream reader, writer and text form (not a public API).
#pragma once
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace vx::stream {

inline void PutLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline uint64_t GetLE(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

// The stream's floating-point value is the 80-bit extended format, which is what long
// double is on the x86 targets this builds for; the text form relies on that to print it
// without loss.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "long double must be the 80-bit extended format");

inline void LongDoubleToExtended(long double v, uint8_t out[10]) {
  uint8_t buf[sizeof(long double)] = {};
  std::memcpy(buf, &v, sizeof(long double));
  std::memcpy(out, buf, 10);
}

inline long double ExtendedToLongDouble(const uint8_t in[10]) {
  uint8_t buf[sizeof(long double)] = {};
  std::memcpy(buf, in, 10);
  long double v;
  std::memcpy(&v, buf, sizeof(long double));
  return v;
}

inline void DoubleToExtended(double v, uint8_t out[10]) {
  LongDoubleToExtended(static_cast<long double>(v), out);
}

inline double ExtendedToDouble(const uint8_t in[10]) {
  return static_cast<double>(ExtendedToLongDouble(in));
}

}  // namespace vx::stream
