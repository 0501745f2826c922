// Writes the memory card's network configuration file (the layout of
// console/net/NetCnfFile.h, documented in docs/NetworkConfigurations.md)
// for a console identity.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/net/NetCnfFile.h"

namespace tools {

class NetConfigWriter {
 public:
  // An Ethernet configuration on the network adaptor with an address and
  // the netmask of the range its broadcasts reach.
  static console::net::NetCnfEntry Ethernet(const std::string& name, uint32_t address, uint32_t netmask);
  // A configuration of any device (vendor/product), connection kind and
  // PPPoE byte.
  static console::net::NetCnfEntry Device(const std::string& name, const std::string& vendor,
                                          const std::string& product, int32_t connectionKind, uint8_t pppoe);

  static std::vector<uint8_t> FileBytes(const std::string& consoleId,
                                        const std::vector<console::net::NetCnfEntry>& entries);
  // Writes the file into a card folder (making its folder). False when it
  // cannot be written.
  static bool WriteCard(const std::filesystem::path& card, const std::string& consoleId,
                        const std::vector<console::net::NetCnfEntry>& entries);
};

// a.b.c.d as (a << 24) | ...
constexpr uint32_t Ipv4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

}  // namespace tools
