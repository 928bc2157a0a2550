// The dataset walk benchmark: builds a SQLite table of Rows rows × 6 columns in a temporary
// folder, walks it through TQuery in a child process (Open, First, Next to Eof, every field's
// DisplayText) and prints one line starting with "walk": rows per second, the walk's peak
// memory (the child's peak RSS minus that of a child that only opened the connection), the
// size of the same data as CSV and the ratio of the two.
#pragma once
#include <cstdint>

void RunQueryWalkBenchmark(int64_t Rows);
