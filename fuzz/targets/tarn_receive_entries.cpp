// The EE's receive-queue entries as the network module writes them: the
// input is cut into 1056-byte entries (the last one padded with zeros), each
// read as the link reads a filled slot, with sockets 3 and 7 known.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/PlayStation2/TarnLink.h"

VX_FUZZ_TARGET(tarn_receive_entries) {
  const std::vector<int> sockets = {3, 7};
  std::vector<uint8_t> slot(tarn::kEntryBytes);
  for (size_t at = 0; at < size; at += tarn::kEntryBytes) {
    const size_t n = std::min(size - at, static_cast<size_t>(tarn::kEntryBytes));
    std::fill(slot.begin(), slot.end(), 0);
    std::memcpy(slot.data(), data + at, n);
    Kit::TarnLink::Datagram d;
    std::string why;
    if (Kit::TarnLink::ReadEntry(slot.data(), sockets, &d, &why) && d.data.size() > tarn::kMaxDatagram)
      __builtin_trap();
  }
}
