// Received DO packets: the input is a packet buffer, turned into a message
// by the DO transport with its default plug-ins (MD5 checksum, LZO) and
// once more with an RC4 key installed. A message that comes back is
// complete and reads like any other.
#include <memory>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/DoPacketKey.h"
#include "kit/Core/Buffer.h"
#include "kit/Core/String.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/RC4Encryption.h"

namespace {

void Receive(Kit::DOTransportProtocol& protocol, const Kit::Buffer& packet) {
  std::unique_ptr<Kit::Message> m(protocol.BufferToMessage(packet));
  if (!m) return;
  if (!m->IsComplete()) __builtin_trap();
  uint32_t type;
  Kit::String s;
  m->ExtractUInt32(type);
  m->ExtractString(s);
}

}  // namespace

VX_FUZZ_TARGET(do_packet) {
  Kit::Buffer packet(64);
  if (!packet.Write(data, static_cast<uint32_t>(size), 0)) return;
  Kit::DOTransportProtocol plain;
  Receive(plain, packet);
  Kit::DOTransportProtocol encrypted;
  auto* rc4 = new Kit::RC4Encryption;
  rc4->SetKey(fuzz::kDoPacketKey, sizeof fuzz::kDoPacketKey);
  encrypted.SetEncryption(rc4);
  Receive(encrypted, packet);
}
