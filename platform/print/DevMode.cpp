/*
 * Reads and writes the device-mode image one byte at a time in little-endian order, and packs the
 * driver-private key=value part. Views bound every read by the block size and edits drop writes
 * past it. Problem checks the size fields before DriverPart trusts them. NewDevModeImage fills a
 * 220-byte standard part and appends an empty 2048-byte private part, so the fresh 2268-byte image
 * passes Problem.
 */
#include "platform/print/DevMode.h"

#include <cstring>

uint16_t TDevModeView::U16(size_t offset) const {
  // Past the end the read yields 0: with size_ 188, offset 187 gives 189 > 188, so it returns 0.
  if (offset + 2 > size_) return 0;
  return static_cast<uint16_t>(data_[offset] | (data_[offset + 1] << 8));
}

uint32_t TDevModeView::U32(size_t offset) const {
  if (offset + 4 > size_) return 0;
  return static_cast<uint32_t>(data_[offset]) | (static_cast<uint32_t>(data_[offset + 1]) << 8) |
         (static_cast<uint32_t>(data_[offset + 2]) << 16) |
         (static_cast<uint32_t>(data_[offset + 3]) << 24);
}

String TDevModeView::Name(size_t offset, size_t chars) const {
  String s;
  // The loop stops at the first zero unit; a field filled without a terminator yields all `chars`
  // units.
  for (size_t i = 0; i < chars; ++i) {
    char16_t c = static_cast<char16_t>(U16(offset + 2 * i));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

std::string TDevModeView::Problem() const {
  // Older records stop before the ICM/panning fields; the smallest one we read ends after
  // dmFormName's neighbours up to dmDisplayFrequency (the oldest wide record, 156 + 32 bytes).
  constexpr size_t kMinSize = 188;
  if (data_ == nullptr || size_ < kMinSize)
    return "device mode too short (" + std::to_string(size_) + " bytes)";
  size_t dm = DmSize(), extra = DriverExtra();
  if (dm < kMinSize || dm > devmode::kStandardSize)
    return "device mode has an unknown dmSize " + std::to_string(dm);
  // Example: dmSize 220 with dmDriverExtra 2048 in a 2000-byte block is rejected here.
  if (dm + extra > size_)
    return "device mode block of " + std::to_string(size_) + " bytes is shorter than dmSize " +
           std::to_string(dm) + " + dmDriverExtra " + std::to_string(extra);
  return {};
}

std::vector<uint8_t> TDevModeView::DriverPart() const {
  if (!Valid()) return {};
  // The driver part starts at dmSize rather than at 220, so an older, shorter record still yields
  // its own driver bytes.
  const uint8_t* p = data_ + DmSize();
  return std::vector<uint8_t>(p, p + DriverExtra());
}

void TDevModeEdit::SetU16(size_t offset, uint16_t v) {
  if (offset + 2 > Size()) return;
  w_[offset] = static_cast<uint8_t>(v & 0xFF);
  w_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void TDevModeEdit::SetU32(size_t offset, uint32_t v) {
  if (offset + 4 > Size()) return;
  for (int i = 0; i < 4; ++i) w_[offset + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void TDevModeEdit::SetName(size_t offset, StringView name, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    // i + 1 < chars keeps the last unit for the terminator: a 40-unit name in a 32-unit field
    // keeps 31 units, and units past a short name are zeroed.
    char16_t c = (i + 1 < chars && i < name.size()) ? name[i] : u'\0';
    SetU16(offset + 2 * i, static_cast<uint16_t>(c));
  }
}

namespace {

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

constexpr size_t kHeader = 12;

}  // namespace

std::vector<uint8_t> TDriverPrivate::Encode() const {
  std::vector<uint8_t> out(kSize, 0);
  std::memcpy(out.data(), "VXDP", 4);
  PutU16(out, 4, kVersion);
  size_t at = kHeader;
  for (const auto& [k, v] : Options) {
    // The three-character string includes NUL. Keys with '=' or newline are dropped because Decode
    // splits at the first '=' and at newlines; values may hold '='.
    if (k.empty() || k.find_first_of(std::string("=\n\0", 3)) != std::string::npos) continue;
    if (v.find_first_of(std::string("\n\0", 2)) != std::string::npos) continue;
    std::string line = k + "=" + v + "\n";
    // A pair that does not fit is skipped, but later shorter pairs (in key order) may still be
    // written.
    if (at + line.size() > kSize) continue;
    std::memcpy(out.data() + at, line.data(), line.size());
    at += line.size();
  }
  // The length counts only payload bytes, not the header or the zero padding.
  PutU32(out, 8, static_cast<uint32_t>(at - kHeader));
  return out;
}

std::optional<TDriverPrivate> TDriverPrivate::Decode(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kHeader || std::memcmp(data, "VXDP", 4) != 0) return std::nullopt;
  if ((data[4] | (data[5] << 8)) != kVersion) return std::nullopt;
  uint32_t len = GetU32(data + 8);
  // The size < kHeader test above keeps size - kHeader from wrapping.
  if (len > size - kHeader) return std::nullopt;
  TDriverPrivate p;
  std::string payload(reinterpret_cast<const char*>(data + kHeader), len);
  size_t pos = 0;
  // A final line without a newline is still read; lines without '=' or with an empty key are
  // ignored.
  while (pos < payload.size()) {
    size_t nl = payload.find('\n', pos);
    if (nl == std::string::npos) nl = payload.size();
    std::string line = payload.substr(pos, nl - pos);
    size_t eq = line.find('=');
    if (eq != std::string::npos && eq > 0) p.Options[line.substr(0, eq)] = line.substr(eq + 1);
    pos = nl + 1;
  }
  return p;
}

std::vector<uint8_t> NewDevModeImage(StringView deviceName, uint16_t driverVersion) {
  std::vector<uint8_t> img(devmode::kStandardSize, 0);
  TDevModeEdit e(img);
  e.SetDeviceName(deviceName);
  e.SetU16(devmode::kSpecVersion, devmode::kSpecVersionValue);
  e.SetU16(devmode::kDriverVersion, driverVersion);
  e.SetU16(devmode::kSize, devmode::kStandardSize);
  e.SetU16(devmode::kDriverExtra, TDriverPrivate::kSize);
  std::vector<uint8_t> priv = TDriverPrivate{}.Encode();
  img.insert(img.end(), priv.begin(), priv.end());
  return img;
}
