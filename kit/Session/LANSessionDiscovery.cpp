#include "kit/Session/LANSessionDiscovery.h"

#include "kit/Core/Log.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RootTransport.h"

namespace Kit {

uint16_t LANSessionDiscovery::s_port = LANSessionDiscovery::kDefaultPort;
uint8_t LANSessionDiscovery::s_listen = 1;
const char* LANSessionDiscovery::s_keyText = LANSessionDiscovery::kDefaultKeyText;

LANSessionDiscovery::LANSessionDiscovery() : port_(s_port), network_(Network::AcquireInstance()) {
  Key key;
  if (checksum_.DeriveKey(s_keyText, kKeyRounds, key)) cipher_.SetKey(key);
  if (s_listen != 0) OpenStream();
}

LANSessionDiscovery::~LANSessionDiscovery() {
  if (stream_ != nullptr) CloseStream();
  Network::ReleaseInstance();
}

void LANSessionDiscovery::OpenStream() {
  if (network_ == nullptr) return;
  RootTransport& root = network_->GetRootTransport();
  if (!root.StartListen(port_)) {
    uint16_t chosen = 0;
    if (!root.StartListen(0, &chosen)) {
      EventLog::Log(EventLog::kWarning, "LAN session discovery: no port to listen on; it neither asks nor answers");
      return;
    }
    port_ = chosen;
  }
  auto* stream = new DiscoveryStream(this);
  if (!root.RegisterStream(stream, kStreamType, kStreamPort)) {
    delete stream;
    return;
  }
  stream_ = stream;
}

void LANSessionDiscovery::CloseStream() {
  RootTransport& root = network_->GetRootTransport();
  root.UnregisterStream(kStreamType, kStreamPort);
  root.StopListen(port_);
  delete stream_;
  stream_ = nullptr;
}

bool LANSessionDiscovery::Send(const Message& message, uint32_t address, uint16_t port) {
  if (stream_ == nullptr) return false;
  const Buffer* bytes = message.GetBuffer();
  PacketOut packet(RUDPPacketType::kUser, 0, bytes->GetData(), bytes->GetSize());
  packet.SetDestination(address, port);
  return network_->GetRootTransport().Send(port_, kStreamType, kStreamPort, kStreamPort, packet);
}

bool LANSessionDiscovery::Encode(Message& message) {
  Buffer* bytes = message.GetBuffer();
  return checksum_.Append(*bytes) && cipher_.Encrypt(*bytes);
}

bool LANSessionDiscovery::Decode(Message& message) {
  Buffer* bytes = message.GetBuffer();
  return cipher_.Decrypt(*bytes) && checksum_.Verify(*bytes);
}

void LANSessionDiscovery::StartSearch() {
  Message query;
  query.AddUInt32(kQuery);
  // To the discovery port, wherever this station itself listens.
  if (Encode(query)) Send(query, 0xFFFFFFFFu, s_port);
}

bool LANSessionDiscovery::ProcessDatagram(uint32_t, const Buffer& payload, const StationURL& source) {
  auto* copy = new Buffer(kDatagramCapacity);
  if (payload.GetSize() != 0) copy->Write(payload.GetData(), payload.GetSize());
  Message message(copy);
  if (!Decode(message)) {
    ++counters_.undecodable;
    return true;
  }
  if (!message.IsComplete()) {
    ++counters_.incomplete;
    return false;
  }
  message.SetSourceURL(source);
  uint32_t type = 0;
  if (!message.ExtractUInt32(type)) return true;
  if (type == kQuery) AnswerQuery(source);
  else if (type == kReply) TakeReply(message);
  return true;
}

void LANSessionDiscovery::AnswerQuery(const StationURL& source) {
  SessionDiscoveryTable* table = GetOwner();
  if (table == nullptr || !table->IsHosting()) return;
  uint32_t address = 0;
  uint16_t port = 0;
  if (!source.GetInetAddress(address, port) || port == 0) return;
  Message reply;
  reply.AddUInt32(kReply);
  if (!table->GetLocalDescription().AddToMessage(reply) || !Encode(reply)) return;
  if (Send(reply, address, port)) {
    ++counters_.answered;
  } else {
    TraceLog::Trace(0, "LAN session discovery: the reply to %s could not be sent (%u bytes)", source.GetURL(),
                    reply.GetBuffer()->GetSize());
  }
}

void LANSessionDiscovery::TakeReply(Message& message) {
  SessionDescription found;
  if (!found.ExtractFromMessage(message)) {
    Refuse(message.GetSourceURL(), "its description does not read");
    return;
  }
  // Listed only with a host a join can reach.
  const StationURL host(found.GetHostStationURL());
  uint32_t address = 0;
  uint16_t port = 0;
  if (!host.GetInetAddress(address, port) || address == 0 || port == 0) {
    Refuse(message.GetSourceURL(), "its host URL names no address and port");
    return;
  }
  found.SetHostStationURL(host.GetURL());
  found.SetDiscoveryProtocol("LAN");
  ++counters_.replies;
  if (SessionDiscoveryTable* table = GetOwner()) table->AddFoundSession(found);
}

void LANSessionDiscovery::Refuse(const StationURL& source, const char* why) {
  ++counters_.refused;
  uint32_t address = 0, held = 0;
  uint16_t port = 0;
  source.GetInetAddress(address, port);
  if (trace_.Allow(address, port, Time::GetTime(), &held)) {
    EventLog::Log(EventLog::kNotice, "LAN session discovery: a reply from %s dropped: %s (and %u more not shown)",
                  source.GetURL(), why, held);
  }
}

bool LANSessionDiscovery::DiscoveryStream::ProcessPacket(PacketIn* packet) {
  StationURL source;
  source.SetInetAddress(packet->GetSourceAddress(), packet->GetSourcePort());
  if (!owner_->ProcessDatagram(0, packet->GetPayload(), source)) return false;
  packet->Release();
  return true;
}

}  // namespace Kit
