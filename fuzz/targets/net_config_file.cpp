// The memory card's network configuration file, as the configuration list
// reads it: the whole file's bytes for the console's default identity.
#include <string>
#include <vector>

#include "console/net/NetCnfFile.h"
#include "fuzz/FuzzTarget.h"

VX_FUZZ_TARGET(net_config_file) {
  std::vector<console::net::NetCnfEntry> entries;
  std::string why;
  const int n = console::net::DecodeNetCnfFile(data, size, console::net::kDefaultConsoleId, &entries, &why);
  if (n >= 0 && static_cast<size_t>(n) != entries.size()) __builtin_trap();
  for (const auto& e : entries) {
    // What the interface reads of every configuration.
    (void)console::net::HardwareOf(e.Vendor(), e.Product());
    (void)e.ConnectionKind();
    (void)e.Pppoe();
  }
}
