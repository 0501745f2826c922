// A station's connection information as received: the input is a message's
// payload. A read either fills the info or leaves it as it was; what was
// read, written again, reads back the same.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/KitPayload.h"
#include "kit/Plugins/ConnectionInfo.h"

VX_FUZZ_TARGET(connection_info) {
  Kit::Message m(fuzz::ReceivedPayload(data, size));

  Kit::ConnectionInfo info;
  info.SetStationURL(2, "rudp:/kept");
  if (!info.ExtractFromMessage(m)) {
    if (std::strcmp(info.GetStationURL(2), "rudp:/kept") != 0 || info.m_uiOutputLatency != 0) __builtin_trap();
    return;
  }
  Kit::Message out;
  if (!info.AddToMessage(out)) return;  // a text the kit string cannot hold
  out.Rewind();
  Kit::ConnectionInfo again;
  if (!again.ExtractFromMessage(out)) __builtin_trap();
  for (int i = 0; i < Kit::ConnectionInfo::kURLSlots; ++i) {
    if (std::strcmp(again.GetStationURL(i), info.GetStationURL(i)) != 0) __builtin_trap();
  }
  if (again.m_uiInputBandwidth != info.m_uiInputBandwidth || again.m_uiOutputLatency != info.m_uiOutputLatency) {
    __builtin_trap();
  }
}
