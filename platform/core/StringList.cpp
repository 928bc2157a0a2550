/*
 * Implements TStringList over a vector of strings: index access checked against Count,
 * case-insensitive search, conversion to and from line-separated text, file loading through the
 * shared byte reader and text decoder, and locale collation sorting through Qt.
 */
#include "platform/core/StringList.h"
#include "platform/core/QtText.h"

#include <QCollator>
#include <QString>
#include <algorithm>

#include "platform/core/Encoding.h"
#include "platform/core/Streams.h"

using namespace vx;

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// The new string always goes at the end, so the returned index is Count minus one.
int TStringList::Add(const String& S) {
  FItems.push_back(S);
  return Count() - 1;
}

const String& TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

void TStringList::SetStrings(int Index, const String& S) {
  CheckIndex(Index);
  FItems[static_cast<size_t>(Index)] = S;
}

// Index equal to Count is allowed and appends.
void TStringList::Insert(int Index, const String& S) {
  if (Index < 0 || Index > Count())
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  FItems.insert(FItems.begin() + Index, S);
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  FItems.erase(FItems.begin() + Index);
}

// Compares uppercased forms, and only items of the same length as S are compared.
int TStringList::IndexOf(const String& S) const {
  const String key = UpperCase(S);
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].size() == S.size() && UpperCase(FItems[i]) == key) return static_cast<int>(i);
  return -1;
}

// Every string, the last one included, gets CR LF. SetText ignores the final break, so text
// without embedded breaks round-trips.
String TStringList::Text() const {
  String out;
  for (const String& s : FItems) {
    out += s;
    out += u"\r\n";
  }
  return out;
}

// CR LF counts as one break, and empty lines stay: "a\n\nb" gives "a", "", "b".
void TStringList::SetText(const String& S) {
  FItems.clear();
  size_t start = 0, i = 0;
  while (i < S.size()) {
    if (S[i] == u'\r' || S[i] == u'\n') {
      FItems.push_back(S.substr(start, i - start));
      if (S[i] == u'\r' && i + 1 < S.size() && S[i + 1] == u'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < S.size()) FItems.push_back(S.substr(start));
}

void TStringList::LoadFromFile(const String& FileName) {
  TBytes bytes = ReadFileBytes(FileName);
  SetText(DecodeTextBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// One collator serves every comparison, and stable_sort keeps strings the collator treats as equal
// in their current order.
void TStringList::Sort() {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(FItems.begin(), FItems.end(), [&](const String& a, const String& b) {
    return collator.compare(ToQString(a), ToQString(b)) < 0;
  });
}

// Another string list is copied by items; any other source goes to the base class.
void TStringList::Assign(const TPersistent* Source) {
  if (auto* src = dynamic_cast<const TStringList*>(Source)) {
    FItems = src->FItems;
    return;
  }
  TPersistent::Assign(Source);
}
