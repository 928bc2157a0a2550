// TStringList: an ordered list of strings, as the components keep printer, paper and source
// names and as the drawing toolkit reads text files.
#pragma once
#include <vector>

#include "platform/core/Classes.h"

class TStringList : public TPersistent {
 public:
  TStringList() = default;

  int Add(const String& S);  // index of the new string
  int Count() const { return static_cast<int>(FItems.size()); }
  const String& Strings(int Index) const;  // EListError out of range
  void SetStrings(int Index, const String& S);  // EListError out of range
  void Insert(int Index, const String& S);      // EListError unless 0 <= Index <= Count
  void Delete(int Index);                       // EListError out of range
  void Clear() { FItems.clear(); }
  // Index of the first string equal to S ignoring case, -1 when there is none.
  int IndexOf(const String& S) const;
  // The strings each followed by CR LF; setting splits at CR LF, LF or CR.
  String Text() const;
  void SetText(const String& S);
  // Reads a text file: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) decides the encoding;
  // without one, valid UTF-8 is read as UTF-8 and anything else as Shift_JIS. EFOpenError
  // when the file cannot be read.
  void LoadFromFile(const String& FileName);
  // Sorts by the locale's collation, ignoring case (the order of equal strings is kept).
  void Sort();
  void Assign(const TPersistent* Source) override;
  const std::vector<String>& Items() const { return FItems; }

 private:
  void CheckIndex(int Index) const;
  std::vector<String> FItems;
};
