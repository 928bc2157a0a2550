// Small helpers shared by the benchmarks.
#pragma once
#include <algorithm>
#include <ctime>
#include <vector>

// The median of the runs: robust against the odd slow run of a busy machine.
inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Processor time this thread has used, in milliseconds: beside wall time it shows how much
// of a figure is the work itself and how much a busy machine added.
inline double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
