// The component stream ("TPF0"): binary writer and reader of stored forms and settings
// files, and the entry points that write or read a whole component tree.
//
// Layout (little-endian): "TPF0", then one component: [flag byte F0..FF [child position]]
// class name (1 length byte + ASCII), component name (same), property records, 00,
// child components, 00. A property record is its name (1 length byte + ASCII) and one value:
//
//   00 end of list        01 list: values until 00     02/03/04 integer, 1/2/4 bytes signed
//   05 float, 10-byte extended                         06 string, 1 length byte + bytes
//   07 identifier, 1 length byte + ASCII               08 False   09 True
//   0A byte block, 4-byte length + bytes               0B set: 1-length names until an empty one
//   0C string, 4-byte length + bytes                   0D nil
//   0E collection: items, each [integer order] properties 00; then 00
//   0F float, 4-byte single (read only)                12 string, 4-byte count + UTF-16LE units
//   13 integer, 8 bytes                                14 string, 4-byte length + UTF-8 bytes
//   15 float, 8-byte double (read only)
//
// Writers choose the smallest integer width, and strings by this rule: U = UTF-8 form; if
// U is shorter than twice the UTF-16 length, a byte >= 0x80 gives 14, else more than 255
// bytes gives 0C, else 06; otherwise (empty text, mostly Japanese text) 12. Readers accept
// every integer and every string type.
//
// Malformed input raises EReadError: lengths are checked against the remaining bytes before
// anything is allocated and nesting is limited to kMaxStreamDepth.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/Classes.h"

enum class TValueType : uint8_t {
  vaNull = 0x00, vaList = 0x01, vaInt8 = 0x02, vaInt16 = 0x03, vaInt32 = 0x04,
  vaExtended = 0x05, vaString = 0x06, vaIdent = 0x07, vaFalse = 0x08, vaTrue = 0x09,
  vaBinary = 0x0A, vaSet = 0x0B, vaLString = 0x0C, vaNil = 0x0D, vaCollection = 0x0E,
  vaSingle = 0x0F, vaWString = 0x12, vaInt64 = 0x13, vaUTF8String = 0x14, vaDouble = 0x15,
};

namespace vx {
inline constexpr int kMaxStreamDepth = 64;
// A component header starting with a byte of F0 to FF has a filer-flag byte first (low four
// bits: inherited, child position follows, inline). Writers put a bare F0 before a class name
// of 240 bytes or more, whose length byte would otherwise read as flags.
inline constexpr uint8_t kFilerFlagMark = 0xF0;

// The string type the writer uses for a text (the rule above).
TValueType StringValueType(StringView s);
// Whether a value type is one of the integer types (02/03/04/13) or string types
// (06/0C/14/12): what ReadInteger and ReadString accept. Readers of typed lists check the next
// value with them before reading, so a value of the wrong kind can be skipped whole.
bool IsIntegerType(TValueType t);
bool IsStringType(TValueType t);
}  // namespace vx

using TBytes = std::vector<uint8_t>;

// Base of reader and writer: the place where DefineProperties declares extra values.
class TFiler {
 public:
  virtual ~TFiler() = default;
  // A value written and read by the component itself. HasData false: not written.
  virtual void DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                              std::function<void(TWriter&)> WriteData, bool HasData) = 0;
  // A byte block: the writer appends its bytes, the reader gets the stored bytes.
  virtual void DefineBinaryProperty(const std::string& Name,
                                    std::function<void(std::span<const uint8_t>)> ReadData,
                                    std::function<void(TBytes&)> WriteData, bool HasData) = 0;
  // The root component of the stream being written or read (nil outside a component).
  TComponent* Root() const { return FRoot; }

 protected:
  TComponent* FRoot = nullptr;
};

// Appends a component stream to a byte vector.
class TWriter : public TFiler {
 public:
  explicit TWriter(TBytes& Out) : FOut(Out) {}

  void DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                      std::function<void(TWriter&)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name,
                            std::function<void(std::span<const uint8_t>)> ReadData,
                            std::function<void(TBytes&)> WriteData, bool HasData) override;

  // Writes "TPF0" and Root with its properties and children.
  void WriteRootComponent(TComponent& Root);
  // Writes one component (header, properties, 00, children, 00) of the current root.
  void WriteComponent(TComponent& C);
  // Writes the property records of an object (published, then defined ones); no end byte.
  void WriteProperties(const TPersistent& Obj);

  void WriteValue(TValueType T) { FOut.push_back(static_cast<uint8_t>(T)); }
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int64_t V);             // 02/03/04/13, smallest fitting
  void WriteString(StringView S);           // by the string rule
  void WriteString(StringView S, TValueType AsType);  // a chosen string type
  void WriteIdent(const std::string& S);    // 07 (or 08/09/0D for True/False/nil)
  void WriteBoolean(bool V) { WriteValue(V ? TValueType::vaTrue : TValueType::vaFalse); }
  void WriteFloat(double V);                // 05 extended
  void WriteBinary(std::span<const uint8_t> Bytes);  // 0A
  void WriteSet(const std::vector<std::string>& Names);  // 0B
  void WriteCollection(const TCollection& C);            // 0E ... 00
  void WritePropName(const std::string& Name);  // with the current nested-object prefix
  void WriteStr(const std::string& S);          // 1 length byte + bytes (names)
  void WriteRaw(const void* Data, size_t Size);

 private:
  void WriteProperty(const TPersistent& Obj, const TPropInfo& P);
  std::string ReferencePath(const TComponent* C) const;
  TBytes& FOut;
  std::string FPrefix;  // "Font." while writing a sub-object's properties
};

// Reads a component stream from memory.
class TReader : public TFiler {
 public:
  TReader(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  void DefineProperty(const std::string& Name, std::function<void(TReader&)> ReadData,
                      std::function<void(TWriter&)> WriteData, bool HasData) override;
  void DefineBinaryProperty(const std::string& Name,
                            std::function<void(std::span<const uint8_t>)> ReadData,
                            std::function<void(TBytes&)> WriteData, bool HasData) override;

  // Reads "TPF0" and the root component into Root: its name from the stream becomes Root's
  // name, properties, children (found among Root's components by name, else created by
  // class name with Root as owner), then references are resolved and Loaded is called on
  // every component read (root first). csLoading is set on each while it is read.
  void ReadRootComponent(TComponent& Root);
  // Reads property records into Obj until the end-of-list byte (which it consumes).
  void ReadProperties(TPersistent& Obj);

  TValueType ReadValue();   // consumes the type byte
  TValueType NextValue();   // peeks at it
  bool EndOfList() { return NextValue() == TValueType::vaNull; }
  void ReadListBegin();     // expects 01
  void ReadListEnd();       // expects 00
  int64_t ReadInteger();    // 02/03/04/13
  String ReadString();      // 06/0C/14/12
  std::string ReadIdent();  // 07 (08/09/0D as "False"/"True"/"nil")
  bool ReadBoolean();       // 08/09
  double ReadFloat();       // 05/0F/15 and integers
  TBytes ReadBinary();      // 0A
  std::vector<std::string> ReadSet();  // after nothing: expects 0B
  void ReadCollection(TCollection& C);  // expects 0E
  void SkipValue();
  std::string ReadStr();    // 1 length byte + bytes (names)

  size_t Position() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }
  [[noreturn]] void Error(const std::string& Message) const;

 private:
  friend class TComponent;
  struct TFixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    std::string Path;
  };
  const uint8_t* Take(size_t N);
  uint8_t ReadByte() { return *Take(1); }
  TComponent* ReadComponent();  // a child of the current root; nil when skipped
  void ReadComponentBody(TComponent& C);
  void ReadProperty(TPersistent& Obj);
  void ReadPropValue(TPersistent& Obj, const TPropInfo& P);
  void ResolveFixups();
  TComponent* ResolvePath(const std::string& Path) const;

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  int FDepth = 0;
  std::string FPropName;   // the defined property currently being looked for
  bool FPropHandled = false;
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;
};

// Whole-stream helpers. Files are written to a temporary name and renamed; a file that
// cannot be created or opened raises EFCreateError / EFOpenError.
namespace vx {
TBytes WriteComponentToBytes(TComponent& Root);
void ReadComponentFromBytes(const uint8_t* Data, size_t Size, TComponent& Root);
inline void ReadComponentFromBytes(const TBytes& Bytes, TComponent& Root) {
  ReadComponentFromBytes(Bytes.data(), Bytes.size(), Root);
}
void WriteComponentToFile(TComponent& Root, const String& FileName);
void ReadComponentFromFile(const String& FileName, TComponent& Root);

// Small file helpers shared by the stream and text tools.
TBytes ReadFileBytes(const String& FileName);                 // EFOpenError
void WriteFileBytes(const String& FileName, std::span<const uint8_t> Bytes);  // EFCreateError
}  // namespace vx

// Whether a regular file of that name exists.
bool FileExists(const String& FileName);
