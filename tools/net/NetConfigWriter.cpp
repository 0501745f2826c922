#include "tools/net/NetConfigWriter.h"

#include "tools/MemoryCardWriter.h"

namespace tools {

using console::net::NetCnfEntry;

NetCnfEntry NetConfigWriter::Device(const std::string& name, const std::string& vendor, const std::string& product,
                                    int32_t connectionKind, uint8_t pppoe) {
  NetCnfEntry e;
  e.name = name;
  e.SetDevice(vendor, product);
  e.SetConnection(connectionKind, pppoe);
  return e;
}

NetCnfEntry NetConfigWriter::Ethernet(const std::string& name, uint32_t address, uint32_t netmask) {
  NetCnfEntry e = Device(name, console::net::kVendorSce, console::net::kProductEthernet,
                         console::net::kConnectionEthernet, 0);
  e.SetAddress(address, netmask);
  return e;
}

std::vector<uint8_t> NetConfigWriter::FileBytes(const std::string& consoleId, const std::vector<NetCnfEntry>& entries) {
  return console::net::EncodeNetCnfFile(consoleId, entries);
}

bool NetConfigWriter::WriteCard(const std::filesystem::path& card, const std::string& consoleId,
                                const std::vector<NetCnfEntry>& entries) {
  return MemoryCardWriter::WriteFile(card, console::net::kNetCnfCardPath, FileBytes(consoleId, entries));
}

}  // namespace tools
