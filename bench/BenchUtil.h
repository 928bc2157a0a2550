// Small helpers shared by the benchmarks.
#pragma once
#include <algorithm>
#include <vector>

// The median of the runs: robust against the odd slow run of a busy machine.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
