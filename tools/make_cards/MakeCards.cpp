// make_cards: lays out the memory-card folder of a data set (the --mc
// folder): a formatted, empty card in each port that has none yet. Cards
// already there keep their saves.
//
//   make_cards MC_DIR [PORTS]      (PORTS defaults to 2)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/MemoryCardWriter.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_cards MC_DIR [PORTS]\n");
    return 2;
  }
  const int ports = argc == 3 ? std::atoi(argv[2]) : 2;
  if (ports < 1 || ports > 2) {
    std::fprintf(stderr, "make_cards: PORTS must be 1 or 2\n");
    return 2;
  }
  for (int port = 0; port < ports; ++port) {
    if (!tools::MemoryCardWriter::EnsureCard(argv[1], port)) {
      std::fprintf(stderr, "make_cards: cannot write the card of port %d in %s\n", port, argv[1]);
      return 1;
    }
  }
  return 0;
}
