// make_cards: lays out the memory-card folder of a data set (the --mc
// folder): a formatted, empty card in each port that has none yet. Cards
// already there keep their saves. The card in port 0 gets the console's
// network configurations (for the default console identity): an Ethernet
// configuration on ADDRESS (default 127.0.0.1) with netmask 255.255.255.0,
// and a dial-up one. Stations on one machine each need a card of their own
// address in 127.0.0.0/8 (docs/sessions.md).
//
//   make_cards MC_DIR [PORTS [ADDRESS]]      (PORTS defaults to 2)
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/MemoryCardWriter.h"
#include "tools/net/NetConfigWriter.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: make_cards MC_DIR [PORTS [ADDRESS]]\n");
    return 2;
  }
  const std::string portsText = argc >= 3 ? argv[2] : "2";
  if (portsText != "1" && portsText != "2") {
    std::fprintf(stderr, "make_cards: PORTS is \"%s\": it must be 1 or 2\n", portsText.c_str());
    return 2;
  }
  const int ports = portsText == "1" ? 1 : 2;
  uint32_t address = tools::Ipv4(127, 0, 0, 1);
  if (argc == 4) {
    in_addr parsed{};
    if (inet_pton(AF_INET, argv[3], &parsed) != 1) {
      std::fprintf(stderr, "make_cards: ADDRESS is \"%s\": not an IPv4 address (a.b.c.d)\n", argv[3]);
      return 2;
    }
    address = ntohl(parsed.s_addr);
    // The console's network device binds on the host's loopback only.
    const uint32_t last = address & 0xFF;
    if (address >> 24 != 127 || last == 0 || last == 255) {
      std::fprintf(stderr, "make_cards: ADDRESS is %s: a station's address is a host address in 127.0.0.0/8\n",
                   argv[3]);
      return 2;
    }
  }
  for (int port = 0; port < ports; ++port) {
    if (!tools::MemoryCardWriter::EnsureCard(argv[1], port)) {
      std::fprintf(stderr, "make_cards: cannot write the card of port %d in %s\n", port, argv[1]);
      return 1;
    }
  }
  const std::vector<console::net::NetCnfEntry> configurations = {
      tools::NetConfigWriter::Ethernet("Loopback Ethernet", address, tools::Ipv4(255, 255, 255, 0)),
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
