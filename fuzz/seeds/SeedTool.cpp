// Writes the seeds of every fuzz target with the project's writers:
//   fuzz_seeds <corpus folder> <data folder>
// Each target's seeds go to <corpus folder>/<target>/seed-<what>; files of
// other names there (inputs that once found a fault) are left alone. The
// data folder gives the sample data set's settings and script sources.
// The families live in <Family>Seeds.cpp, their shared helpers in
// SeedWriter.cpp.
#include <cstdio>

#include "SeedWriter.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds <corpus folder> <data folder>\n");
    return 2;
  }
  seeds::g_corpus = argv[1];
  const seeds::fs::path data = argv[2];
  seeds::KitSeeds();
  seeds::EngineSeeds(data);
  seeds::ConsoleSeeds();
  seeds::MediaSeeds();
  seeds::InterfaceSeeds();
  seeds::GameSeeds();
  seeds::WeaponSeeds();
  return seeds::g_ok ? 0 : 1;
}
