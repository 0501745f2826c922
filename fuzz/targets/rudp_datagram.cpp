// Received RUDP datagrams: byte 0 is the seed of every stream type, the rest
// is the datagram. The check must hold on any bytes; a datagram it accepts
// must read back to the same header, and written again and sealed, give the
// same bytes.
#include <cstring>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "kit/Plugins/RUDPHeader.h"

VX_FUZZ_TARGET(rudp_datagram) {
  if (size < 1) return;
  Kit::ChecksumSeeds seeds;
  for (uint8_t type = 0; type < Kit::kRUDPStreamTypeCount; ++type) seeds.Set(type, data[0]);
  const uint8_t* datagram = data + 1;
  const size_t length = size - 1;
  Kit::RUDPHeader header;
  const Kit::RUDPCheck check = Kit::CheckRUDPDatagram(datagram, length, seeds, header);
  if (Kit::RUDPCheckText(check) == nullptr) __builtin_trap();
  if (check != Kit::RUDPCheck::kGood) return;
  if (length < Kit::kRUDPHeaderSize || length > Kit::kRUDPMaxDatagram) __builtin_trap();

  std::vector<uint8_t> again(datagram, datagram + length);
  header.Write(again.data());
  Kit::SealRUDPDatagram(data[0], again.data(), again.size());
  if (std::memcmp(again.data(), datagram, length) != 0) __builtin_trap();
}
