// The memory card's network configuration file, as this console lays it out
// (docs/NetworkConfigurations.md): a 64-byte header naming the console the
// file belongs to, then one 4992-byte record per configuration (display
// name and the 4928-byte configuration data block, which names the device
// vendor and product). The writer (tools/NetConfigWriter) and the reader share this
// header; everything is read field by field and checked.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console/core/Wire.h"

namespace console::net {

namespace wire = console::wire;

// Where the file lies on the card.
inline constexpr const char* kNetCnfFolder = "VXNETCNF";
inline constexpr const char* kNetCnfCardPath = "VXNETCNF/NETCNF.DAT";

// The identity a console has unless told otherwise (--console-id).
inline constexpr const char* kDefaultConsoleId = "VX-CONSOLE-0001";

inline constexpr char kNetCnfMagic[4] = {'V', 'X', 'N', 'C'};
inline constexpr uint16_t kNetCnfVersion = 1;
inline constexpr int kNetCnfHeaderBytes = 64;
inline constexpr int kNetCnfTextBytes = 64;      // each text: at most 63 characters and a NUL
inline constexpr int kNetCnfDataBytes = 4928;    // the configuration data block
inline constexpr int kNetCnfRecordBytes = kNetCnfTextBytes + kNetCnfDataBytes;
inline constexpr int kNetCnfMaxEntries = 10;
inline constexpr int kNetCnfIdBytes = 32;        // console identity: at most 31 characters and a NUL
static_assert(kNetCnfRecordBytes == 4992);

// Header fields.
inline constexpr int kNetCnfVersionAt = 4;     // u16
inline constexpr int kNetCnfCountAt = 6;       // u16
inline constexpr int kNetCnfRecordSizeAt = 8;  // u32: kNetCnfRecordBytes
inline constexpr int kNetCnfIdAt = 16;         // the console identity, NUL-padded

// Fields of the configuration data block.
inline constexpr int kCnfAddressAt = 0;        // u32: IPv4 address, a.b.c.d as (a << 24) | ...
inline constexpr int kCnfNetmaskAt = 4;        // u32: the range a broadcast reaches
inline constexpr int kCnfVendorAt = 64;        // the device vendor, 64 bytes NUL-padded
inline constexpr int kCnfProductAt = 128;      // the device product, 64 bytes NUL-padded
inline constexpr int kCnfConnectionKindAt = 4864;  // i32: 1 Ethernet, 2 PPP
inline constexpr int kCnfPppoeAt = 4901;       // u8: 1 to 254 = PPPoE used
inline constexpr int32_t kConnectionEthernet = 1;
inline constexpr int32_t kConnectionPpp = 2;

// Library codes of a read.
inline constexpr int kNetCnfErrIo = -9;             // the card folder could not be read
inline constexpr int kNetCnfErrOtherConsole = -15;  // the file belongs to another console
inline constexpr int kNetCnfErrDamaged = -20;       // sizes, counts or texts do not hold

// The device vendor and products of the console's network adaptor.
inline constexpr const char* kVendorSce = "SCE";
inline constexpr const char* kProductEthernet = "Ethernet (Network Adaptor)";
inline constexpr const char* kProductModem = "Modem (Network Adaptor)";

enum class Hardware { Ethernet, Modem, Usb };

namespace detail {
inline void PutText(uint8_t* out, const std::string& text, int bytes) {
  std::memset(out, 0, static_cast<size_t>(bytes));
  std::memcpy(out, text.data(), std::min(text.size(), static_cast<size_t>(bytes - 1)));
}
// A NUL-terminated text inside its field, printable bytes only; false when
// it is not.
inline bool GetText(const uint8_t* in, int bytes, std::string* out) {
  const void* nul = std::memchr(in, 0, static_cast<size_t>(bytes));
  if (!nul) return false;
  out->assign(reinterpret_cast<const char*>(in), static_cast<const uint8_t*>(nul) - in);
  for (char c : *out)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}
}  // namespace detail

struct NetCnfEntry {
  std::string name;
  std::vector<uint8_t> data = std::vector<uint8_t>(kNetCnfDataBytes, 0);

  // The texts of the block (empty when damaged; the reader refuses those).
  std::string Vendor() const { return Text(kCnfVendorAt); }
  std::string Product() const { return Text(kCnfProductAt); }
  void SetDevice(const std::string& vendor, const std::string& product) {
    detail::PutText(data.data() + kCnfVendorAt, vendor, kNetCnfTextBytes);
    detail::PutText(data.data() + kCnfProductAt, product, kNetCnfTextBytes);
  }
  void SetAddress(uint32_t address, uint32_t netmask) {
    wire::PutU32(data.data() + kCnfAddressAt, address);
    wire::PutU32(data.data() + kCnfNetmaskAt, netmask);
  }
  void SetConnection(int32_t kind, uint8_t pppoe) {
    wire::PutI32(data.data() + kCnfConnectionKindAt, kind);
    data[kCnfPppoeAt] = pppoe;
  }
  std::string Text(int at) const {
    std::string t;
    return detail::GetText(data.data() + at, kNetCnfTextBytes, &t) ? t : std::string();
  }

  int32_t ConnectionKind() const { return wire::GetI32(data.data() + kCnfConnectionKindAt); }
  uint8_t Pppoe() const { return data[kCnfPppoeAt]; }
  uint32_t Address() const { return wire::GetU32(data.data() + kCnfAddressAt); }
  uint32_t Netmask() const { return wire::GetU32(data.data() + kCnfNetmaskAt); }
};

// The device kind of a configuration's vendor and product.
inline Hardware HardwareOf(const std::string& vendor, const std::string& product) {
  if (vendor == kVendorSce && product == kProductEthernet) return Hardware::Ethernet;
  if (vendor == kVendorSce && product == kProductModem) return Hardware::Modem;
  return Hardware::Usb;
}


// The file's bytes for a console and its configurations (at most 10; texts
// are cut to 63 characters).
inline std::vector<uint8_t> EncodeNetCnfFile(const std::string& consoleId, const std::vector<NetCnfEntry>& entries) {
  const size_t n = std::min(entries.size(), static_cast<size_t>(kNetCnfMaxEntries));
  std::vector<uint8_t> out(kNetCnfHeaderBytes + n * kNetCnfRecordBytes, 0);
  std::memcpy(out.data(), kNetCnfMagic, 4);
  wire::PutU16(out.data() + kNetCnfVersionAt, kNetCnfVersion);
  wire::PutU16(out.data() + kNetCnfCountAt, static_cast<uint16_t>(n));
  wire::PutU32(out.data() + kNetCnfRecordSizeAt, kNetCnfRecordBytes);
  detail::PutText(out.data() + kNetCnfIdAt, consoleId, kNetCnfIdBytes);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* r = out.data() + kNetCnfHeaderBytes + i * kNetCnfRecordBytes;
    detail::PutText(r, entries[i].name, kNetCnfTextBytes);
    const size_t d = std::min(entries[i].data.size(), static_cast<size_t>(kNetCnfDataBytes));
    std::memcpy(r + kNetCnfTextBytes, entries[i].data.data(), d);
  }
  return out;
}

// Reads a file's bytes: the number of configurations (into out), or a
// library code with what is wrong in *why.
inline int DecodeNetCnfFile(const uint8_t* in, size_t size, const std::string& consoleId,
                            std::vector<NetCnfEntry>* out, std::string* why) {
  out->clear();
  if (size < static_cast<size_t>(kNetCnfHeaderBytes) || std::memcmp(in, kNetCnfMagic, 4) != 0) {
    *why = "not a network configuration file";
    return kNetCnfErrDamaged;
  }
  const uint16_t version = wire::GetU16(in + kNetCnfVersionAt);
  const uint16_t count = wire::GetU16(in + kNetCnfCountAt);
  const uint32_t recordSize = wire::GetU32(in + kNetCnfRecordSizeAt);
  if (version != kNetCnfVersion || recordSize != kNetCnfRecordBytes) {
    *why = "version " + std::to_string(version) + " with records of " + std::to_string(recordSize) + " bytes";
    return kNetCnfErrDamaged;
  }
  std::string id;
  if (!detail::GetText(in + kNetCnfIdAt, kNetCnfIdBytes, &id)) {
    *why = "its console identity is damaged";
    return kNetCnfErrDamaged;
  }
  if (count > kNetCnfMaxEntries ||
      size != static_cast<size_t>(kNetCnfHeaderBytes) + static_cast<size_t>(count) * kNetCnfRecordBytes) {
    *why = std::to_string(count) + " configurations in " + std::to_string(size) + " bytes";
    return kNetCnfErrDamaged;
  }
  if (id != consoleId) {
    *why = "it belongs to console \"" + id + "\"";
    return kNetCnfErrOtherConsole;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = in + kNetCnfHeaderBytes + static_cast<size_t>(i) * kNetCnfRecordBytes;
    NetCnfEntry e;
    std::string vendor, product;
    if (!detail::GetText(r, kNetCnfTextBytes, &e.name) ||
        !detail::GetText(r + kNetCnfTextBytes + kCnfVendorAt, kNetCnfTextBytes, &vendor) ||
        !detail::GetText(r + kNetCnfTextBytes + kCnfProductAt, kNetCnfTextBytes, &product)) {
      *why = "the texts of configuration " + std::to_string(i) + " are damaged";
      out->clear();
      return kNetCnfErrDamaged;
    }
    std::memcpy(e.data.data(), r + kNetCnfTextBytes, kNetCnfDataBytes);
    out->push_back(std::move(e));
  }
  return count;
}

}  // namespace console::net
