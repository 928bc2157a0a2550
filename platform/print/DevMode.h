// The device-mode image: a byte block laid out like the platform's wide device-mode record,
// so that settings files and stored forms written elsewhere stay byte-compatible.
//
//   bytes 0..219   the standard fields at their fixed offsets (little-endian)
//   bytes 220..    dmDriverExtra bytes of driver-private data; ours is TDriverPrivate below
//
// Every field is read and written through TDevModeView / TDevMode at its offset, one byte at
// a time, so the layout never depends on the compiler's packing or the host's byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "platform/core/Types.h"

namespace devmode {

// Offsets of the standard fields.
enum Offset : size_t {
  kDeviceName = 0,  // 32 UTF-16 code units, zero-terminated
  kSpecVersion = 64,
  kDriverVersion = 66,
  kSize = 68,
  kDriverExtra = 70,
  kFields = 72,  // uint32
  kOrientation = 76,
  kPaperSize = 78,
  kPaperLength = 80,
  kPaperWidth = 82,
  kScale = 84,
  kCopies = 86,
  kDefaultSource = 88,
  kPrintQuality = 90,
  kColor = 92,
  kDuplex = 94,
  kYResolution = 96,
  kTTOption = 98,
  kCollate = 100,
  kFormName = 102,  // 32 UTF-16 code units, zero-terminated
  kLogPixels = 166,
  kBitsPerPel = 168,  // uint32 from here on
  kPelsWidth = 172,
  kPelsHeight = 176,
  kDisplayFlags = 180,
  kDisplayFrequency = 184,
  kICMMethod = 188,
  kICMIntent = 192,
  kMediaType = 196,
  kDitherType = 200,
  kReserved1 = 204,
  kReserved2 = 208,
  kPanningWidth = 212,
  kPanningHeight = 216,
};

constexpr size_t kStandardSize = 220;  // dmSize of a full record
constexpr size_t kNameChars = 32;      // dmDeviceName / dmFormName, terminator included
constexpr uint16_t kSpecVersionValue = 0x0401;
// The longest image we accept: the standard part plus a generous driver part. Anything larger
// is treated as corrupt rather than allocated.
constexpr size_t kMaxImageSize = 1 << 20;

}  // namespace devmode

// dmFields bits.
enum : uint32_t {
  DM_ORIENTATION = 0x1,
  DM_PAPERSIZE = 0x2,
  DM_PAPERLENGTH = 0x4,
  DM_PAPERWIDTH = 0x8,
  DM_SCALE = 0x10,
  DM_COPIES = 0x100,
  DM_DEFAULTSOURCE = 0x200,
  DM_PRINTQUALITY = 0x400,
  DM_COLOR = 0x800,
  DM_DUPLEX = 0x1000,
  DM_YRESOLUTION = 0x2000,
  DM_TTOPTION = 0x4000,
  DM_COLLATE = 0x8000,
  DM_FORMNAME = 0x10000,
};

// Values of the standard fields.
enum : int16_t {
  DMORIENT_PORTRAIT = 1,
  DMORIENT_LANDSCAPE = 2,
  DMCOLOR_MONOCHROME = 1,
  DMCOLOR_COLOR = 2,
  DMDUP_SIMPLEX = 1,
  DMDUP_VERTICAL = 2,    // long edge
  DMDUP_HORIZONTAL = 3,  // short edge
  DMCOLLATE_FALSE = 0,
  DMCOLLATE_TRUE = 1,
  DMRES_DRAFT = -1,
  DMRES_LOW = -2,
  DMRES_MEDIUM = -3,
  DMRES_HIGH = -4,
};

// Paper numbers of the standard sizes (dmPaperSize) that the backends map queue papers onto.
enum : uint16_t {
  DMPAPER_LETTER = 1,
  DMPAPER_LEGAL = 5,
  DMPAPER_A3 = 8,
  DMPAPER_A4 = 9,
  DMPAPER_A5 = 11,
  DMPAPER_B4 = 12,  // JIS
  DMPAPER_B5 = 13,  // JIS
  DMPAPER_JAPANESE_POSTCARD = 43,
  DMPAPER_USER = 256,
  DMPAPER_FIRST_DRIVER = 257,  // papers of a driver without a standard number
};

// Paper source numbers (dmDefaultSource).
enum : uint16_t {
  DMBIN_UPPER = 1,
  DMBIN_LOWER = 2,
  DMBIN_MIDDLE = 3,
  DMBIN_MANUAL = 4,
  DMBIN_ENVELOPE = 5,
  DMBIN_AUTO = 7,
  DMBIN_LARGECAPACITY = 11,
  DMBIN_FORMSOURCE = 15,
  DMBIN_FIRST_DRIVER = 256,
};

// Read access to an image held elsewhere (a locked global block, a vector). Reads beyond the
// end of the block yield 0, so a view over a short block never reads out of bounds; Valid()
// tells whether the block is a well-formed image at all.
class TDevModeView {
 public:
  TDevModeView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit TDevModeView(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}

  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

  uint16_t U16(size_t offset) const;
  int16_t I16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(size_t offset) const;
  // A zero-terminated UTF-16 name of at most `chars` code units (dmDeviceName, dmFormName).
  String Name(size_t offset, size_t chars = devmode::kNameChars) const;

  String DeviceName() const { return Name(devmode::kDeviceName); }
  uint16_t SpecVersion() const { return U16(devmode::kSpecVersion); }
  uint16_t DriverVersion() const { return U16(devmode::kDriverVersion); }
  uint16_t DmSize() const { return U16(devmode::kSize); }
  uint16_t DriverExtra() const { return U16(devmode::kDriverExtra); }
  uint32_t Fields() const { return U32(devmode::kFields); }
  int16_t Orientation() const { return I16(devmode::kOrientation); }
  int16_t PaperSize() const { return I16(devmode::kPaperSize); }
  int16_t PaperLength() const { return I16(devmode::kPaperLength); }
  int16_t PaperWidth() const { return I16(devmode::kPaperWidth); }
  int16_t Scale() const { return I16(devmode::kScale); }
  int16_t Copies() const { return I16(devmode::kCopies); }
  int16_t DefaultSource() const { return I16(devmode::kDefaultSource); }
  int16_t PrintQuality() const { return I16(devmode::kPrintQuality); }
  int16_t Color() const { return I16(devmode::kColor); }
  int16_t Duplex() const { return I16(devmode::kDuplex); }
  int16_t YResolution() const { return I16(devmode::kYResolution); }
  int16_t TTOption() const { return I16(devmode::kTTOption); }
  int16_t Collate() const { return I16(devmode::kCollate); }
  String FormName() const { return Name(devmode::kFormName); }

  // Why the block is not a usable image, or empty when it is: too short for its standard
  // part, a dmSize outside the known record sizes, or dmSize + dmDriverExtra beyond the block.
  std::string Problem() const;
  bool Valid() const { return Problem().empty(); }
  // The driver-private bytes (empty when there are none or the image is invalid).
  std::vector<uint8_t> DriverPart() const;

 private:
  const uint8_t* data_;
  size_t size_;
};

// Write access to an image in place (a locked global block). Writes beyond the block are
// dropped, for the same reason reads there yield 0.
class TDevModeEdit : public TDevModeView {
 public:
  TDevModeEdit(uint8_t* data, size_t size) : TDevModeView(data, size), w_(data) {}
  explicit TDevModeEdit(std::vector<uint8_t>& v) : TDevModeView(v.data(), v.size()), w_(v.data()) {}

  void SetU16(size_t offset, uint16_t v);
  void SetI16(size_t offset, int16_t v) { SetU16(offset, static_cast<uint16_t>(v)); }
  void SetU32(size_t offset, uint32_t v);
  // Stores at most chars-1 code units and the terminator; the rest of the field is zeroed.
  void SetName(size_t offset, StringView name, size_t chars = devmode::kNameChars);

  void SetDeviceName(StringView s) { SetName(devmode::kDeviceName, s); }
  void SetFields(uint32_t v) { SetU32(devmode::kFields, v); }
  void SetOrientation(int16_t v) { SetI16(devmode::kOrientation, v); }
  void SetPaperSize(int16_t v) { SetI16(devmode::kPaperSize, v); }
  void SetPaperLength(int16_t v) { SetI16(devmode::kPaperLength, v); }
  void SetPaperWidth(int16_t v) { SetI16(devmode::kPaperWidth, v); }
  void SetScale(int16_t v) { SetI16(devmode::kScale, v); }
  void SetCopies(int16_t v) { SetI16(devmode::kCopies, v); }
  void SetDefaultSource(int16_t v) { SetI16(devmode::kDefaultSource, v); }
  void SetPrintQuality(int16_t v) { SetI16(devmode::kPrintQuality, v); }
  void SetColor(int16_t v) { SetI16(devmode::kColor, v); }
  void SetDuplex(int16_t v) { SetI16(devmode::kDuplex, v); }
  void SetYResolution(int16_t v) { SetI16(devmode::kYResolution, v); }
  void SetTTOption(int16_t v) { SetI16(devmode::kTTOption, v); }
  void SetCollate(int16_t v) { SetI16(devmode::kCollate, v); }
  void SetFormName(StringView s) { SetName(devmode::kFormName, s); }

 private:
  uint8_t* w_;
};

// Our driver-private part, the same for every backend:
//   "VXDP" magic, uint16 version (1), uint16 reserved, uint32 payload length,
//   payload: UTF-8 lines "key=value\n" (the queue's own option keywords and choices),
//   zero padding up to kSize.
// The part has a fixed size so that two images of one driver always have the same length,
// which is what lets a stored image be restored whole.
struct TDriverPrivate {
  static constexpr size_t kSize = 2048;
  static constexpr uint16_t kVersion = 1;
  std::map<std::string, std::string> Options;

  // Serialises to exactly kSize bytes. Pairs that do not fit (or contain '\n', '=' in a key,
  // or NUL) are left out rather than truncated halfway.
  std::vector<uint8_t> Encode() const;
  // nullopt when the bytes are not ours (wrong magic, version or length).
  static std::optional<TDriverPrivate> Decode(const uint8_t* data, size_t size);
};

// A freshly zeroed image of the standard part plus our driver part, with dmSize, dmDriverExtra,
// dmSpecVersion and the device name filled in.
std::vector<uint8_t> NewDevModeImage(StringView deviceName, uint16_t driverVersion);
