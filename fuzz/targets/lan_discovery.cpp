// LAN discovery datagrams as a hosting station receives them. The input's
// first byte chooses: 0, the rest is the datagram as it arrived (encrypted
// and digested, or not); otherwise the rest is a plain discovery message
// that is sealed under the LAN key first, so that its type and description
// are read. Nothing may crash; a sealed message whose length field is right
// is always taken, one that is not whole never is; a reply is listed or
// refused, never both.
#include "fuzz/FuzzTarget.h"
#include "kit/Core/Buffer.h"
#include "kit/Plugins/Message.h"
#include "kit/Session/LANSessionDiscovery.h"

namespace {

struct Station {
  Station() {
    Kit::LANSessionDiscovery::SetListen(false);  // no port: answers go nowhere
    table.RegisterProtocol(&lan, true);
    table.SetHosting(true);
    table.GetLocalDescription().SetSessionName("fuzz");
    table.GetLocalDescription().SetHostStationURL("rudp:/address=127.0.0.9;port=4659");
  }
  Kit::SessionDiscoveryTable table;
  Kit::LANSessionDiscovery lan;
};

}  // namespace

VX_FUZZ_TARGET(lan_discovery) {
  if (size == 0) return;
  static Station* station = new Station;
  Kit::LANSessionDiscovery& lan = station->lan;
  Kit::Buffer datagram(64);
  bool whole = false;
  if (data[0] == 0) {
    if (size > 1) datagram.Write(data + 1, static_cast<uint32_t>(size - 1));
  } else {
    Kit::Message plain;
    if (size > 1 && !plain.AddUInt8Array(data + 1, static_cast<uint32_t>(size - 1))) return;
    whole = true;
    if (!lan.Encode(plain)) return;
    datagram = *plain.GetBuffer();
  }
  const Kit::LANSessionDiscovery::Counters before = lan.GetCounters();
  Kit::StationURL source;
  source.SetInetAddress(0x7F000002u, 9100);
  const bool taken = lan.ProcessDatagram(0, datagram, source);
  const Kit::LANSessionDiscovery::Counters& after = lan.GetCounters();
  if (whole && !taken) __builtin_trap();
  if (!taken && after.incomplete != before.incomplete + 1) __builtin_trap();
  if (after.replies - before.replies + after.refused - before.refused > 1) __builtin_trap();
}
