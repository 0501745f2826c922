// make_cards: lays out the memory-card folder of a data set (the --mc
// folder): a formatted, empty card in each port that has none yet. Cards
// already there keep their saves. The card in port 0 gets the console's
// network configurations (for the default console identity): an Ethernet
// configuration on 127.0.0.1 and a dial-up one.
//
//   make_cards MC_DIR [PORTS]      (PORTS defaults to 2)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/MemoryCardWriter.h"
#include "tools/net/NetConfigWriter.h"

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
  const std::vector<console::net::NetCnfEntry> configurations = {
      tools::NetConfigWriter::Ethernet("Loopback Ethernet", tools::Ipv4(127, 0, 0, 1), tools::Ipv4(255, 255, 255, 0)),
      tools::NetConfigWriter::Device("Dial-up", console::net::kVendorSce, console::net::kProductModem,
                                     console::net::kConnectionPpp, 0),
  };
  if (!tools::NetConfigWriter::WriteCard(tools::MemoryCardWriter::CardFolder(argv[1], 0), console::net::kDefaultConsoleId,
                                         configurations)) {
    std::fprintf(stderr, "make_cards: cannot write the network configurations in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
