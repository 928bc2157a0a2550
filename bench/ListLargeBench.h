// bench_list --large: the list report over a TQuery on a SQLite table of up to 1,000,000
// rows, recorded and written to a PDF file with the page store's default memory budget, each run in
// a child process forked from a small parent. Prints per N a line "peak-rss-mb N FIGURE"
// (the child's peak resident set), a line "dataset-rss-mb N FIGURE" (a child that only opens
// and walks the same query, for what the rows alone take), "growth FIGURE" (time at
// 1,000,000 rows / time at 200,000) and at 50,000 rows the time with the default budget
// against an unlimited store, and against a budget small enough that most pages go to disk.
#pragma once
#include <functional>

#include "platform/data/DataSet.h"
#include "vxQueryPrev/vxQueryPrev.h"

using TListBenchSetUp = std::function<void(TvxQueryPrev& Report, TDataSet& DataSet)>;

// SetUp lays the report out as the rest of bench_list does.
void RunLargeListBenchmark(const TListBenchSetUp& SetUp, int Runs);
