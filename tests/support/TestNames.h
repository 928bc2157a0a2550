// Readable names for parameterised test cases: a case's own description turned into the
// letters, digits and underscores a test name may hold, so `ctest -N` lists behaviours.
#pragma once
#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// "wrong signature" -> "wrong_signature"; runs of other characters become one underscore;
// an empty result names the case by its index.
inline std::string CaseName(std::string_view Text, size_t Index) {
  std::string out;
  for (unsigned char c : Text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (out.size() > 60) out.resize(60);
  return out.empty() ? "Case" + std::to_string(Index) : out;
}

// The same, always suffixed by the index: for tables whose descriptions may repeat once
// reduced to test-name characters.
inline std::string IndexedCaseName(std::string_view Text, size_t Index) {
  std::string name = CaseName(Text, Index);
  return name.rfind("Case", 0) == 0 ? name : name + "_" + std::to_string(Index);
}

// A generator for tables whose case type has a `const char* What` or `Title` description.
struct ByWhat {
  template <class P> std::string operator()(const ::testing::TestParamInfo<P>& info) const {
    return CaseName(info.param.What, info.index);
  }
};
