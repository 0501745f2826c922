// The start of a benchmark program's main: Google Benchmark's flags and runs.
// False when a flag was not understood (the program then ends with 1); the
// caller prints its summary of the pairs after.
#pragma once
#include <benchmark/benchmark.h>

inline bool RunBenchmarks(int& argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}
