// The networking kit's seeds: bit streams, replies, messages, DO packets and
// stores, the game's datasets and remote methods, RUDP datagrams and end
// points, voice packets, service-protocol packets, remote log requests,
// network configurations and sessions.
#include "SeedWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/support/DoPacketKey.h"
#include "fuzz/support/GameRmcScene.h"
#include "fuzz/support/TicketKeys.h"
#include "iop/Tarn/TarnCommon.h"
#include "kit/Core/BitStream.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/Plugins/ConnectionInfo.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/RC4Encryption.h"
#include "kit/Plugins/StationURL.h"
#include "net/ddl/GameDDL.h"
#include "tools/net/DOMessageWriter.h"
#include "tools/net/DiscoveryWriter.h"
#include "tools/net/LobbyWriter.h"
#include "tools/net/NetConfigWriter.h"
#include "tools/net/ProtocolWriter.h"
#include "tools/net/RUDPPacketWriter.h"
#include "tools/net/RemoteLogWriter.h"
#include "tools/net/VoicePacketWriter.h"

namespace seeds {

namespace {

// Bit streams written by the kit's own writer, with plans that read them
// back field by field, byte by byte, by words and as buffers.
void KitBitStreamSeeds() {
  Kit::Buffer buffer;
  Kit::BitStream out(&buffer);
  out.WriteField(5, 3);
  out.WriteField(0x1F, 5);
  out.Write(uint32_t{0x11223344});
  Kit::Buffer inner;
  inner.Write("kit", 3);
  out.WriteBuffer(inner);
  out.Write(uint16_t{0xBEEF});
  const Bytes stream(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  Seed("kit_bitstream", "fields", Prefixed(0x00, stream));
  Seed("kit_bitstream", "mixed", Prefixed(0xE4, stream));
  Seed("kit_bitstream", "buffers", Prefixed(0xFF, stream));
  Seed("kit_bitstream", "long-length", Prefixed(0xFF, Bytes{0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'}));
}

// Replies of the client protocol (after the protocol byte), written with the
// kit's bit stream: a success with its results, an error, an unknown call,
// and cuts of each.
void KitReplySeeds() {
  auto reply = [](bool success, uint32_t error, uint32_t callId, const char* text) {
    Kit::Buffer buffer;
    Kit::BitStream out(&buffer);
    out.Write(uint8_t{success ? uint8_t{1} : uint8_t{0}});
    if (!success) out.Write(error);
    out.Write(callId);
    if (success) {
      out.Write(uint32_t{0x8002});
      const uint32_t length = static_cast<uint32_t>(std::strlen(text));
      out.Write(length);
      out.WriteBits(text, length * 8);
    }
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetSize());
  };
  const Bytes ok = reply(true, 0, 2, "welcome");
  const Bytes error = reply(false, 0x8068000Bu, 3, "");
  Seed("kit_reply", "success", ok);
  Seed("kit_reply", "error", error);
  Seed("kit_reply", "unknown-call", reply(true, 0, 77, "x"));
  Seed("kit_reply", "cut-success", Bytes(ok.begin(), ok.begin() + 11));
  Seed("kit_reply", "cut-error", Bytes(error.begin(), error.begin() + 6));
}

// The network: the card's configuration file, the network module's
// requests and the EE's receive-queue entries.
void NetworkSeeds() {
  using tools::NetConfigWriter;
  const auto ethernet = NetConfigWriter::Ethernet("Home", tools::Ipv4(127, 0, 0, 1), tools::Ipv4(255, 255, 255, 0));
  const auto modem = NetConfigWriter::Device("Dial-up", console::net::kVendorSce, console::net::kProductModem,
                                             console::net::kConnectionPpp, 3);
  const Bytes two = NetConfigWriter::FileBytes(console::net::kDefaultConsoleId, {ethernet, modem});
  Seed("net_config_file", "two", two);
  Seed("net_config_file", "other-console", NetConfigWriter::FileBytes("VX-CONSOLE-0002", {ethernet}));
  Seed("net_config_file", "cut", Bytes(two.begin(), two.begin() + 3000));

  auto request = [](std::initializer_list<std::pair<int, Bytes>> requests) {
    Bytes out;
    for (const auto& [command, body] : requests) {
      out.push_back(static_cast<uint8_t>(command));
      out.push_back(static_cast<uint8_t>(command >> 8));
      out.push_back(static_cast<uint8_t>(body.size()));
      out.push_back(static_cast<uint8_t>(body.size() >> 8));
      out.insert(out.end(), body.begin(), body.end());
    }
    return out;
  };
  auto words = [](std::initializer_list<int32_t> ws, size_t bytes = 0) {
    Bytes b(std::max(ws.size() * 4, bytes), 0);
    int i = 0;
    for (int32_t w : ws) tarn::SetWord(b.data(), i++, w);
    return b;
  };
  Bytes create(4 + 64, 0);
  tarn::SetWord(create.data(), 1, 2);  // a datagram socket on any port
  Seed("tarn_requests", "socket-life",
       request({{tarn::kCreate, create}, {tarn::kSetOption, words({1, tarn::kOptionPoll, 4, tarn::kOptionPollValue})},
                {tarn::kSetOption, words({1, tarn::kOptionEnable, 4, 1})},
                {tarn::kSendTo, words({1, 0, 4, 0, 0, 0x7F000001, 9, 0, 0, 0x64636261})},
                {tarn::kPoll, words({1, 10, 1, 1})}, {tarn::kClose, words({1, 0})}}));
  Seed("tarn_requests", "lengths", request({{tarn::kSend, words({1, 0, 5000, 0})}, {tarn::kPoll, words({300, 0})},
                                            {tarn::kInterfaceControl, words({1, 8, 4000})}, {99, words({0})}}));
  Seed("tarn_requests", "interfaces", request({{tarn::kInterfaceList, words({4})}, {tarn::kInterfaceControl, words({1, 8, 4, 0})},
                                               {tarn::kAddress2String, words({0x7F000001})}}));

  Bytes entries(2 * tarn::kEntryBytes, 0);
  tarn::QueueEntry{3, 5, 0x7F000001, 4659, 0}.EncodeHeader(entries.data());
  tarn::QueueEntry{7, 2000, 0x7F000001, 4659, 0}.EncodeHeader(entries.data() + tarn::kEntryBytes);
  Seed("tarn_receive_entries", "good-and-long", entries);
  Bytes unknown(tarn::kEntryBytes, 0);
  tarn::QueueEntry{9, 1024, 0x7F000002, 1, 0}.EncodeHeader(unknown.data());
  Seed("tarn_receive_entries", "unknown-socket", unknown);

  // SIF command packets to the module: ping, send-backs (one from IOP
  // memory to EE memory, one from nowhere to nowhere, one too long), a poll
  // of an unknown socket, queue signals and an unknown sub-type.
  auto packets = [](std::initializer_list<tarn::CommandPacket> ps) {
    Bytes out(ps.size() * tarn::kPacketBytes, 0);
    size_t at = 0;
    for (const tarn::CommandPacket& p : ps) {
      p.Encode(out.data() + at);
      at += tarn::kPacketBytes;
    }
    return out;
  };
  const auto iopAt = static_cast<uint32_t>(console::kIopBase);
  const auto eeAt = static_cast<uint32_t>(console::kEeBase);
  Seed("tarn_commands", "send-backs",
       packets({{tarn::kSubSendBack, 1, iopAt, eeAt, 64}, {tarn::kSubSendBack, 2, 0x10, 0x20, 64},
                {tarn::kSubSendBack, 3, iopAt, eeAt, 0x7FFFFFFF}}));
  Seed("tarn_commands", "signals",
       packets({{tarn::kSubPing, 7}, {tarn::kSubPollSocket, 0, 99}, {tarn::kSubData, 0}, {tarn::kSubDone, 0}, {77, 0}}));
}

// Kit messages written by the message writers (behind a plan byte for the
// kit_message target), station URL texts, and DO packets made by the DO
// transport from such messages, plain and under the do_packet target's key.
Bytes MessageBytes(const Kit::Message& m) {
  const Kit::Buffer* b = m.GetBuffer();
  return Bytes(b->GetData(), b->GetData() + b->GetSize());
}

void KitMessageSeeds() {
  Kit::Message inner;
  inner.AddString("nested");
  inner.AddInt32(-7);
  Kit::Message m;
  m.AddInt8(-1);
  m.AddUInt16(0xBEEF);
  m.AddInt32(0x12345678);
  m.AddInt64(-2);
  m.AddFloat(0.5f);
  m.AddString("ab");
  m.AddString("a longer kit string");
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  m.AddUInt8Array(bytes, sizeof bytes);
  const uint32_t words[] = {1, 2, 3};
  m.AddUInt32Array(words, 3);
  Kit::Buffer carried;
  carried.Write("xyz", 3);
  m.AddBuffer(carried);
  m.AddBuffer(inner);
  m.AddBool(true);
  m.AddTime(Kit::Time(123456789));
  const Bytes all = MessageBytes(m);
  Seed("kit_message", "values", Prefixed(0x00, all));
  Seed("kit_message", "strings", Prefixed(0x05, all));
  Seed("kit_message", "nested", Prefixed(0x0A, all));
  Seed("kit_message", "long-lengths", Prefixed(0x05, Bytes{8, 0, 0, 0, 0xFF, 0xFF, 'a', 0, 0xFF, 0xFF, 0xFF, 0x7F}));

  Seed("station_url", "rudp", Text("rudp:/address=127.0.0.1;port=9103;sid=1"));
  Seed("station_url", "rudps", Text("rudps:/address=10.0.0.2;port=4660;stream=3;sid=1;PID=2;CID=1;type=2"));
  Seed("station_url", "messy", Text("RUDP:/;;port=0099;junk;=1;sid=3;port=2;SVCID=12"));
  Seed("station_url", "no-scheme", Text("address=1.2.3.4"));

  Kit::DOTransportProtocol plain;
  Kit::DOTransportProtocol encrypted;
  auto* rc4 = new Kit::RC4Encryption;
  rc4->SetKey(fuzz::kDoPacketKey, sizeof fuzz::kDoPacketKey);
  encrypted.SetEncryption(rc4);
  Kit::Message small;
  small.AddUInt32(3);
  small.AddString("dataset");
  Kit::Message large;
  large.AddUInt32(4);
  large.AddString("update");
  for (uint32_t i = 0; i < 512; ++i) large.AddUInt16(static_cast<uint16_t>(i % 9));
  const std::pair<const char*, Kit::Message*> messages[] = {{"small", &small}, {"large", &large}};
  for (const auto& [name, message] : messages) {
    for (Kit::DOTransportProtocol* protocol : {&plain, &encrypted}) {
      Kit::Buffer* packet = protocol->MessageToBuffer(*message);
      if (!packet) {
        g_ok = false;
        continue;
      }
      Seed("do_packet", std::string(name) + (protocol == &plain ? "" : "-rc4"),
           Bytes(packet->GetData(), packet->GetData() + packet->GetSize()));
      delete packet;
    }
  }
}

// Records {handle, class ID} for the do_store target: the store's own DOs,
// handles of no class or no object, and class IDs beyond the table.
void DoStoreSeeds() {
  auto records = [](std::initializer_list<std::pair<uint32_t, uint16_t>> list) {
    Kit::Message m;
    for (const auto& [handle, classId] : list) {
      Kit::DOHandle(handle).AddToMessage(&m);
      m.AddUInt16(classId);
    }
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  Seed("do_store", "stored", records({{Kit::DOHandle::Make(2, 1), 2}, {Kit::DOHandle::Make(5, 2), 5},
                                      {Kit::DOHandle::Make(2, 7), 1}}));
  Seed("do_store", "strangers", records({{0, 0}, {0xFFFFFFFF, 0xFFFF}, {Kit::DOHandle::Make(1023, 9), 1023},
                                         {Kit::DOHandle::Make(2, 0), 1024}, {Kit::DOHandle::Make(5, 2), 2}}));
}

// Whole DO messages for the do_receive target: one of each type the kit
// receives, a bundle, a route holding a bundle, DO-protocol requests, and
// messages cut short or nested too deep.
void DoReceiveSeeds() {
  using W = tools::DOMessageWriter;
  const uint32_t s1 = 0x00C00001, s2 = 0x00C00002, duplica = 0x00800028, fresh = 0x00800029;
  W::Bytes health;
  W::U32(health, 7);
  const W::Bytes entries[] = {W::Update(duplica, 1, health), W::Delete(duplica), W::Action(duplica, 3, {1, 0, 0xC0, 0}),
                              W::CallOutcome(5, 0x80060004u), W::Fetch(6, duplica, s2), W::EOS(s2)};
  const char* names[] = {"update", "delete", "action", "outcome", "fetch", "eos"};
  for (size_t i = 0; i < 6; ++i) Seed("do_receive", names[i], entries[i]);
  Seed("do_receive", "bundle", W::Bundle({entries[0], entries[2], entries[3]}));
  Seed("do_receive", "route", W::Route(s1, s2, W::Bundle({entries[0]})));
  Seed("do_receive", "deep", W::Bundle({W::Bundle({W::Route(s1, s2, W::Bundle({entries[1]}))})}));
  Seed("do_receive", "creation", W::Creation(1, fresh, s2, 2, {1}));
  Seed("do_receive", "migration", W::Migration(2, 9, s2, duplica, s1, 3, {s1, s2}));
  Seed("do_receive", "join-response", W::JoinResponse(1, s2, s1));
  W::Bytes cut = W::Update(duplica, 1, {});
  cut.resize(cut.size() - 3);
  cut[0] = static_cast<uint8_t>(cut.size() - 4);
  Seed("do_receive", "cut", cut);
  Seed("do_receive", "type3", W::Message(3, {}));
}

// Remote method calls and replies for the rmc_receive target: calls of the
// test player's methods on the master and on a duplica, with role flags,
// arguments cut short or an unknown method, a postponed one; replies to the
// two pending calls, failed, longer than the method returns or for no call.
void RmcReceiveSeeds() {
  using W = tools::DOMessageWriter;
  const uint32_t s2 = 0x00C00002, leader = 0x08C00005, duplica = 0x08C00028, hit = 5, move = 6;
  W::Bytes damage, negative, position, success, value;
  W::U32(damage, 30);
  W::U32(negative, 0xFFFFFFF6u);
  for (int i = 0; i < 3; ++i) position.push_back(static_cast<uint8_t>(i)), position.push_back(0);
  W::U32(success, 0x00060001u);
  value = success;
  W::U32(value, 70);
  Seed("rmc_receive", "call-hit", W::RMCCall(1, 0x400 | 0x40, s2, leader, hit, damage));
  Seed("rmc_receive", "call-move-oneway", W::RMCCall(2, 0x4, s2, leader, move, position));
  Seed("rmc_receive", "call-duplica-role", W::RMCCall(3, 0x400 | 0x80, s2, duplica, hit, damage));
  Seed("rmc_receive", "call-cut", W::RMCCall(4, 0x400, s2, leader, move, {1, 0}));
  Seed("rmc_receive", "call-unknown", W::RMCCall(5, 0x400, s2, leader, 0x7FFF, damage));
  Seed("rmc_receive", "call-postponed", W::RMCCall(6, 0x400, s2, leader, hit, negative));
  Seed("rmc_receive", "reply-value", W::RMCResponse(1, value));
  W::Bytes longer = value;
  W::U32(longer, 5);
  Seed("rmc_receive", "reply-longer", W::RMCResponse(1, longer));
  W::Bytes failed;
  W::U32(failed, 0x80060005u);
  Seed("rmc_receive", "reply-failed", W::RMCResponse(2, failed));
  Seed("rmc_receive", "reply-move", W::RMCResponse(2, success));
  Seed("rmc_receive", "reply-unknown", W::RMCResponse(99, success));
}

// RUDP datagrams made by the packet writer, behind the seed byte of the
// rudp_datagram target, and a connection information message.
void RudpSeeds() {
  using tools::RUDPPacketWriter;
  const uint8_t seed = Kit::ChecksumSeedOfText("abc");
  Seed("rudp_datagram", "lan-query", Prefixed(seed, RUDPPacketWriter::User(6, 1, 1, Bytes(24, 0x5A), seed)));
  Kit::RUDPHeader fragment;
  fragment.source = Kit::StreamByte(1, 1);
  fragment.destination = Kit::StreamByte(1, 2);
  fragment.type = Kit::RUDPPacketType::kData;
  fragment.flags = Kit::kRUDPFlagReliable | Kit::kRUDPFlagHasAck;
  fragment.sequence = 0x0102;
  fragment.ack = 0x0304;
  fragment.fragment = 1;
  fragment.fragmentCount = 3;
  fragment.connection = 0xC0FFEE01;
  fragment.cumulative = 0x0300;
  fragment.selective = 0x80000005;
  Seed("rudp_datagram", "data-fragment", Prefixed(0, RUDPPacketWriter::Datagram(fragment, Bytes(1004, 7), 0)));
  Seed("rudp_datagram", "ack", Prefixed(0x26, RUDPPacketWriter::Ack(3, 0x12345678, 9, 7, 0x5, 0x26)));
  Seed("rudp_datagram", "connect", Prefixed(0, RUDPPacketWriter::Connect(3, 0xA1B2C3D4, {}, {1, 2, 3}, 0)));
  Kit::RUDPHeader challenge;
  challenge.source = challenge.destination = Kit::StreamByte(3, 1);
  challenge.type = Kit::RUDPPacketType::kChallenge;
  challenge.connection = 0xA1B2C3D4;
  Seed("rudp_datagram", "challenge", Prefixed(0, RUDPPacketWriter::Datagram(challenge, Bytes(8, 0xC5), 0)));
  Kit::ConnectionInfo info;
  info.AddStationURL("rudp:/address=127.0.0.1;port=4659;sid=1");
  info.AddStationURL("rudp:/address=10.0.0.2;port=9103;sid=1");
  info.m_uiInputLatency = 40;
  info.m_uiOutputBandwidth = 0x10000;
  Kit::Message infoMessage;
  info.AddToMessage(infoMessage);
  const Bytes infoBytes = MessageBytes(infoMessage);
  Seed("connection_info", "two-urls", Bytes(infoBytes.begin() + 4, infoBytes.end()));
  // The other form of an unused slot, a lone NUL, as a peer may send it.
  Kit::Message nulSlots;
  nulSlots.AddString("rudp:/address=127.0.0.1;port=4659;sid=1");
  for (int i = 1; i < Kit::ConnectionInfo::kURLSlots; ++i) nulSlots.AddString("");
  for (uint32_t v : {0u, 40u, 0x10000u, 0u}) nulSlots.AddUInt32(v);
  const Bytes nulBytes = MessageBytes(nulSlots);
  Seed("connection_info", "nul-slots", Bytes(nulBytes.begin() + 4, nulBytes.end()));
  // RetrieveURLs answered: success, two URLs.
  Kit::Message urlReply;
  urlReply.AddUInt32(Kit::DOCallContext::kSuccess);
  urlReply.AddUInt32(2);
  Kit::StationURL("rudp:/address=127.0.0.1;port=4670;sid=1").AddToMessage(urlReply);
  Kit::StationURL("rudp:/address=10.0.0.2;port=4670;sid=1").AddToMessage(urlReply);
  const Bytes urlBytes = MessageBytes(urlReply);
  Seed("session_urls", "two-urls", Bytes(urlBytes.begin() + 4, urlBytes.end()));
  Seed("rudp_datagram", "wrong-seed", Prefixed(0x27, RUDPPacketWriter::User(6, 1, 1, Bytes(24, 0x5A), seed)));
}

// Voice packets of source 7 as the voice_stream target reads them: records
// [length, packet], 0xFF and a step in ms playing what is due.
void VoiceStreamSeeds() {
  Bytes run;
  auto add = [&run](uint8_t sequence, uint8_t source) {
    const Bytes p = tools::VoicePacketWriter::Packet(source, sequence, {1, 2, 3, 4});
    run.push_back(static_cast<uint8_t>(p.size()));
    run.insert(run.end(), p.begin(), p.end());
  };
  auto play = [&run](uint8_t ms) { run.insert(run.end(), {0xFF, ms}); };
  for (uint8_t s : {0, 2, 1}) add(s, 7);
  play(20);
  play(2);
  add(200, 7);  // a wrap back
  add(3, 9);    // another source
  for (int i = 0; i < 6; ++i) play(2);
  Seed("voice_stream", "lost-late-wrap", run);
  run.clear();
  for (int s = 250; s < 262; ++s) add(static_cast<uint8_t>(s), 7), play(2);
  Seed("voice_stream", "sequence-wrap", run);
}

// The voice channel's datasets: parameters (0) and a member list (1).
void VoiceChannelSeeds() {
  auto with = [](uint8_t kind, Bytes b) {
    b.insert(b.begin(), kind);
    return b;
  };
  Seed("voice_channel", "info", with(0, tools::VoicePacketWriter::ChannelInfo(0, 1, 10, "All", 3240)));
  Seed("voice_channel", "info-no-description", with(0, tools::VoicePacketWriter::ChannelInfo(255, 1, 10, "", 0)));
  Seed("voice_channel", "members", with(1, tools::VoicePacketWriter::ChannelMembers({{0x100, 0xB01}, {0x200, 0xB02}})));
}

// "HandleVoicePacket" calls as the voice_packet target reads them: records
// [u16 length, flags, stream index, u32 batch length, batch]; the batches
// are packets of the LPC-10 codec at 9 frames (63 coded bytes) of the
// talker's station (source 2).
void VoicePacketSeeds() {
  auto call = [](uint8_t flags, uint8_t index, const Bytes& batch) {
    Bytes args = {index};
    for (int i = 0; i < 4; ++i) args.push_back(static_cast<uint8_t>(batch.size() >> (8 * i)));
    args.insert(args.end(), batch.begin(), batch.end());
    Bytes record = {static_cast<uint8_t>(args.size()), static_cast<uint8_t>(args.size() >> 8), flags};
    record.insert(record.end(), args.begin(), args.end());
    return record;
  };
  auto packets = [](uint8_t first, int count, uint8_t source) {
    Bytes batch;
    for (int i = 0; i < count; ++i) {
      const Bytes p = tools::VoicePacketWriter::Packet(source, static_cast<uint8_t>(first + i), Bytes(63, 0x5A));
      batch.insert(batch.end(), p.begin(), p.end());
    }
    return batch;
  };
  Bytes run;
  for (uint8_t s = 0; s < 8; s += 2) {
    const Bytes r = call(0, 0, packets(s, 2, 2));
    run.insert(run.end(), r.begin(), r.end());
  }
  Seed("voice_packet", "batches-in-order", run);
  run.clear();
  Bytes tail = packets(0, 1, 2);
  tail.resize(tail.size() + 10, 0x11);  // a part packet after the whole one
  for (const Bytes& r : {call(0, 0, tail), call(1, 0, packets(1, 1, 2)), call(0, 1, packets(2, 1, 2)),
                         call(0, 9, packets(3, 1, 2)), call(0, 0, packets(4, 1, 7))})
    run.insert(run.end(), r.begin(), r.end());
  Seed("voice_packet", "tail-stranger-closed-unknown-source", run);
}

// Remote log requests: a line, an empty line, another method, a line cut
// short and one without its NUL.
// Service-protocol packets for the protocol_broker target: requests of
// protocol 20's two methods, an unknown method and protocol, the DO
// protocol's ID, replies to calls 2 and 3, and cuts.
void ProtocolBrokerSeeds() {
  using tools::ProtocolWriter;
  ProtocolWriter::Bytes text;
  ProtocolWriter::U32(text, 40);
  text.insert(text.end(), {3, 0, 'a', 'b', 0});
  ProtocolWriter::Bytes numbers;
  for (uint32_t v : {3u, 1u, 2u, 3u}) ProtocolWriter::U32(numbers, v);
  ProtocolWriter::Bytes value;
  ProtocolWriter::U32(value, 7);
  const Bytes request = ProtocolWriter::Request(20, 1, 1, text);
  Seed("protocol_broker", "request-text", request);
  Seed("protocol_broker", "request-numbers", ProtocolWriter::Request(20, 2, 2, numbers));
  Seed("protocol_broker", "request-unknown-method", ProtocolWriter::Request(20, 3, 9, {}));
  Seed("protocol_broker", "request-unknown-protocol", ProtocolWriter::Request(40, 1, 1, {}));
  Seed("protocol_broker", "request-do-protocol", ProtocolWriter::Request(1, 1, 1, {}));
  Seed("protocol_broker", "request-cut", Bytes(request.begin(), request.begin() + 7));
  const Bytes reply = ProtocolWriter::SuccessReply(20, 2, 1, value);
  Seed("protocol_broker", "reply-success", reply);
  Seed("protocol_broker", "reply-failure", ProtocolWriter::FailureReply(20, 0x80010002u, 3));
  Seed("protocol_broker", "reply-unknown-client", ProtocolWriter::FailureReply(21, 0x80010002u, 3));
  Seed("protocol_broker", "reply-cut", Bytes(reply.begin(), reply.begin() + 9));
}

void RemoteLogSeeds() {
  using tools::RemoteLogWriter;
  const Bytes line = RemoteLogWriter::Request(1, "PID:3|CID:1|station joined");
  Seed("remote_log", "line", line);
  Seed("remote_log", "empty-line", RemoteLogWriter::Request(1, ""));
  Seed("remote_log", "other-method", RemoteLogWriter::Request(2, "ignored"));
  Seed("remote_log", "cut-line", Bytes(line.begin(), line.end() - 5));
  Bytes noNul = line;
  noNul.back() = 'x';
  Seed("remote_log", "no-nul", noNul);
}

// Records (16-bit length, datagram) that a peer sends to an RUDP transport
// that accepted its connection (connection number 0 stands for the
// acceptor's): a split message, an ack, duplicates and reordering, a
// fragment that disagrees, a disconnection, and packets for numbers that
// are not the connection's.
void RudpEndPointSeeds() {
  using tools::RUDPPacketWriter;
  auto records = [](const std::vector<Bytes>& datagrams) {
    Bytes out;
    for (const Bytes& d : datagrams) {
      out.push_back(static_cast<uint8_t>(d.size()));
      out.push_back(static_cast<uint8_t>(d.size() >> 8));
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  };
  std::vector<Bytes> split = RUDPPacketWriter::Message(3, 0, 1, Bytes(2500, 0x33), 0);
  Seed("rudp_endpoint", "split-message", records(split));
  std::vector<Bytes> shuffled = {split[2], split[0], split[0], split[1], RUDPPacketWriter::Ack(3, 0, 0, 1, 0, 0)};
  Seed("rudp_endpoint", "reordered", records(shuffled));
  Seed("rudp_endpoint", "disagreeing-fragment",
       records({split[0], RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0, 2, Bytes(10, 1), 0, 1, 7),
                RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kDisconnect, 0, 3, {}, 0)}));
  Seed("rudp_endpoint", "strangers",
       records({RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0x5EED, 1, Bytes(10, 1), 0),
                RUDPPacketWriter::Ack(3, 0x5EED, 0, 40, 0xFFFFFFFF, 0), RUDPPacketWriter::Ack(3, 0, 0, 40, 0, 0),
                RUDPPacketWriter::Connect(3, 0x7777, Bytes(8, 0x42), {}, 0),
                RUDPPacketWriter::Reliable(3, Kit::RUDPPacketType::kData, 0, 1, Bytes(10, 1), 0)}));
}

// Dataset encodings for the ddl_types target, written by the types
// themselves: a bomb with a carrier, a projectile stuck to an object, the
// scores with players, a match description with its map cycle, and a
// vehicle with seats.
void DdlTypeSeeds() {
  auto payload = [](const auto& value) {
    Kit::Message m;
    value.Write(m);
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  DDBombState bomb;
  bomb.m_hCarrier = Kit::DOHandle::Make(36, 4);
  bomb.m_nCarrierTeam = 1;
  bomb.m_pos.Set(10.5f, -3.0f, 700.0f);
  bomb.m_stateTime = 123456;
  Seed("ddl_types", "bomb", payload(bomb));
  DDProjectileState projectile;
  projectile.m_initRot = {{1, -2, 3}};
  projectile.m_stickyPos.kind = 4;
  projectile.m_stickyPos.attached = Kit::DOHandle::Make(36, 2);
  projectile.m_stickyPos.attachIndex = 3;
  Seed("ddl_types", "projectile", payload(projectile));
  DDScores scores;
  scores.m_players[Kit::DOHandle::Make(35, 1)].kills = 3;
  scores.m_players[Kit::DOHandle::Make(35, 2)].deaths = 2;
  scores.m_teams[1].objectives = 5;
  Seed("ddl_types", "scores", payload(scores));
  DDSessionDesc desc;
  for (int32_t map : {3, 1, 4}) desc.m_mapCycle.Append(map);
  desc.m_nTimeLimit = 600;
  Seed("ddl_types", "session-desc", payload(desc));
  DDVehicleType vehicle;
  vehicle.m_hSeats = {Kit::DOHandle::Make(38, 1), Kit::DOHandle::Make(39, 1)};
  Seed("ddl_types", "vehicle", payload(vehicle));
  DDPersonaDescription persona;
  persona.m_userName = "player";
  persona.m_clanTag.text = vrk::UTF8String("clan");
  Seed("ddl_types", "persona", payload(persona));
  // A received sample of a position (a reset) and of an angle, as the
  // extrapolated protocol writes them, and a map cycle's delta.
  auto sample = [](auto& protocol, auto& ds, int64_t time) {
    Kit::Message m;
    protocol.AddToMessage(nullptr, &ds, 1, Kit::Time(time), m, false);
    m.AddUInt8(0);
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  Kit::DDExPos3Protocol posProtocol;
  Kit::DDExPos3 pos;
  pos.m_values[0] = -120;
  pos.m_values[1] = 3000;
  pos.m_values[2] = 7;
  Seed("ddl_types", "sample-reset", sample(posProtocol, pos, 123456));
  Kit::DDExAngleProtocol angleProtocol;
  Kit::DDExAngle angle;
  angle.m_control.SetRaw(2);
  angle.m_values[0] = 127;
  Seed("ddl_types", "sample-stop", sample(angleProtocol, angle, 5000));
  LoggedVector cycle;
  for (int32_t map : {3, 1, 4, 1, 5}) cycle.Append(map);
  cycle.At(2) = 9;
  cycle.RecordPending();
  Kit::Message delta;
  cycle.WriteDeltaOrFull(delta);
  const Bytes all = MessageBytes(delta);
  Seed("ddl_types", "map-cycle-delta", Bytes(all.begin() + Kit::Message::kHeaderSize, all.end()));
}

// Calls of the game's remote methods for the game_rmc target, in its input
// form (GameRmcScene.h): one call of every method of every class, each with
// arguments its receiver takes from station 2 in the target's match, on the
// master for requests and on a copy for events, and again in the other
// role; and a few the receivers refuse: a hit on a copy, a hit in the name of this station's own persona,
// a hit of no known kind and a hit cut short, a base hit in this station's
// own persona's name and one below 0, a capture in this station's own
// persona's name and one for another team.
void GameRmcSeeds() {
  fuzz::GameRmcScene scene;
  if (!scene.Start()) {
    std::fprintf(stderr, "fuzz_seeds: the game_rmc match could not be started\n");
    std::exit(1);
  }
  const uint32_t mine = scene.localPersona.GetValue(), theirs = scene.remotePersona.GetValue();
  const uint32_t ownPlayer = scene.localPlayer.GetValue(), theirPlayer = scene.remotePlayer.GetValue();
  scene.Stop();
  using Fill = std::function<void(Kit::Message&)>;
  auto pos = [](Kit::Message& m, int16_t x, int16_t y, int16_t z) { m.AddInt16(x), m.AddInt16(y), m.AddInt16(z); };
  auto hit = [&](int8_t kind, uint32_t attacker) {
    return [=](Kit::Message& m) {
      m.AddInt8(kind), m.AddFloat(25.0f), m.AddUInt32(3), m.AddInt16(-3), m.AddInt16(4), m.AddInt16(5);
      m.AddUInt32(attacker);
    };
  };
  auto pickup = [&](Kit::Message& m) { m.AddUInt32(theirPlayer), m.AddInt8(1); };
  auto drop = [&](Kit::Message& m) { pickup(m), pos(m, 10, -20, 30); };
  auto none = [](Kit::Message&) {};
  auto point = [&](Kit::Message& m) { pos(m, 100, 0, -100); };
  // Each method by its declaring class: on the master, and its arguments.
  const std::map<std::string, std::pair<bool, Fill>> calls = {
      {"DOAssaultBase.RMCGetHit", {true, [&](Kit::Message& m) { m.AddFloat(30.0f), m.AddUInt32(theirs); }}},
      {"DOAssaultPoints.RMCAnnounceGeneratorVulnerable", {false, [](Kit::Message& m) { m.AddInt8(1); }}},
      {"DOAssaultPoints.RMCAnnounceNodeCapture", {false, [](Kit::Message& m) { m.AddInt8(2); }}},
      {"DOAssaultPoints.RMCAttemptCapture",
       {true, [&](Kit::Message& m) { m.AddUInt16(3), m.AddUInt32(theirs), m.AddInt8(1); }}},
      {"DOAttackDrones.RMCDie", {false, none}},
      {"DOBomb.RMCAttemptDeploy", {true, [&](Kit::Message& m) { pickup(m), m.AddUInt16(7); }}},
      {"DOBomb.RMCAttemptDisarm", {true, pickup}},
      {"DOBomb.RMCAttemptDrop", {true, drop}},
      {"DOBomb.RMCAttemptPickup", {true, pickup}},
      {"DOBomb.RMCExplode", {false, [&](Kit::Message& m) { m.AddUInt32(theirs), m.AddUInt16(7); }}},
      {"DODoor.RMCOpen", {true, [](Kit::Message& m) { m.AddInt8(1); }}},
      {"DOFlag.RMCAttemptCapture", {true, pickup}},
      {"DOFlag.RMCAttemptDrop", {true, drop}},
      {"DOFlag.RMCAttemptPickup", {true, pickup}},
      {"DOHerfBarb.RMCDie", {false, none}},
      {"DOHerfBarb.RMCZapTarget", {false, [&](Kit::Message& m) { m.AddUInt32(ownPlayer); }}},
      {"DOHunterToken.RMCAttemptDrop", {true, [&](Kit::Message& m) { m.AddUInt32(theirPlayer), pos(m, 1, 2, 3); }}},
      {"DOHunterToken.RMCAttemptPickup", {true, [&](Kit::Message& m) { m.AddUInt32(theirPlayer); }}},
      {"DOMine.RMCDisarm", {false, none}},
      {"DOMine.RMCExplode", {false, point}},
      {"DOMine.RMCProximityDetonate", {true, none}},
      {"DOPlayer.RMCAcquireLoadout", {true, [&](Kit::Message& m) { m.AddInt8(2), m.AddUInt32(theirs); }}},
      {"DOPlayer.RMCApplyImpulse", {true, [&](Kit::Message& m) { m.AddFloat(50.0f), pos(m, 32767, 0, -16384); }}},
      {"DOPlayer.RMCEStormPulse", {false, [&](Kit::Message& m) { m.AddUInt32(ownPlayer); }}},
      {"DOPlayer.RMCFireIndependentMissile",
       {false, [&](Kit::Message& m) { m.AddInt8(2), pos(m, -7, 8, 9), m.AddInt8(0), m.AddInt8(32), m.AddInt8(-64); }}},
      {"DOPlayer.RMCGetHit", {true, hit(2, theirs)}},
      {"DOPlayer.RMCShotgunAltFire", {false, [](Kit::Message& m) {
         ShotgunAltFireHits hits;
         hits.hits.resize(2);
         hits.hits[0].kind = 4;
         hits.hits[1].kind = 1;
         hits.Write(m);
       }}},
      {"DOPlayer.RMCWeaponsFire", {false, [](Kit::Message& m) { m.AddInt16(3); }}},
      {"DOPlayer.RMCWeaponsFireWithSpang", {false, [&](Kit::Message& m) { m.AddInt16(0x4004), pos(m, 5, 6, 7); }}},
      {"DOProjectile.RMCDisarm", {false, none}},
      {"DOProjectile.RMCEnableSticky", {true, [](Kit::Message& m) { m.AddBool(true); }}},
      {"DOProjectile.RMCExplode", {false, point}},
      {"DORiotWall.RMCDie", {false, none}},
      {"DOSession.RMCAnnounceBombEvent", {false, [&](Kit::Message& m) { m.AddUInt8(1), m.AddUInt32(theirs), m.AddUInt8(1); }}},
      {"DOSession.RMCAnnounceDeath",
       {false, [&](Kit::Message& m) { m.AddUInt32(mine), m.AddUInt8(0), m.AddUInt32(theirs), m.AddUInt8(1), m.AddUInt32(3); }}},
      {"DOSession.RMCAnnounceFlagEvent",
       {false, [&](Kit::Message& m) { m.AddUInt8(0), m.AddUInt8(1), m.AddUInt32(theirs), m.AddUInt8(0); }}},
      {"DOSession.RMCAnnounceHunterTokenEvent", {false, [&](Kit::Message& m) { m.AddUInt8(1), m.AddUInt32(theirs); }}},
      {"DOSession.RMCAnnounceTDMLeadChange", {false, [](Kit::Message& m) { m.AddUInt8(1); }}},
      {"DOSession.RMCInitiateStatsCapture", {false, [](Kit::Message& m) { m.AddInt32(1), m.AddInt64(60000); }}},
      {"DOSession.RMCRecordScoreForBombExplosion", {true, [&](Kit::Message& m) { m.AddUInt32(theirs), m.AddUInt8(1); }}},
      {"DOSession.RMCRecordScoreForDeath",
       {true, [&](Kit::Message& m) { m.AddUInt32(theirs), m.AddUInt8(1), m.AddUInt32(mine), m.AddUInt8(0), m.AddUInt32(3); }}},
      {"DOSession.RMCRecordScoreForFlagCapture",
       {true, [&](Kit::Message& m) { m.AddUInt8(0), m.AddUInt32(theirs), m.AddUInt8(1); }}},
      {"DOSession.RMCReturnStatsCapture", {true, [](Kit::Message& m) {
         m.AddInt32(static_cast<int32_t>(fuzz::kGameRmcCaller)), m.AddInt32(1);
         for (int i = 0; i < 23; ++i) m.AddInt32(i);
       }}},
      {"DOVehicle.RMCChangeSeatOccupant",
       {true, [&](Kit::Message& m) { m.AddInt8(-1), m.AddInt8(0), m.AddUInt32(theirPlayer), m.AddUInt8(1); }}},
      {"DOVehicle.RMCGetHit", {true, [&](Kit::Message& m) { m.AddFloat(30.0f), m.AddUInt32(theirs); }}},
      {"DOVehicleSeat.RMCMissileLaunch", {false, none}},
      {"DOVehicleSeat.RMCSoundHorn", {false, none}},
  };
  auto input = [](size_t number, bool master, const Fill& fill) {
    Kit::Message m;
    fill(m);
    const Bytes all = MessageBytes(m);
    Bytes out{static_cast<uint8_t>(number), static_cast<uint8_t>(master ? fuzz::kGameRmcOnMaster : 0)};
    out.insert(out.end(), all.begin() + Kit::Message::kHeaderSize, all.end());
    return out;
  };
  const std::vector<fuzz::GameRmcMethod> methods = fuzz::GameRmcMethods();
  if (methods.size() > 256) {
    std::fprintf(stderr, "fuzz_seeds: %zu game methods do not fit the input's method byte\n", methods.size());
    std::exit(1);
  }
  size_t playerHit = 0, baseHit = 0, zap = 0, capture = 0, sticky = 0, blast = 0;
  for (size_t n = 0; n < methods.size(); ++n) {
    const std::string name = std::string(methods[n].declaring->name) + "." + methods[n].Name();
    const auto call = calls.find(name);
    if (call == calls.end()) {
      std::fprintf(stderr, "fuzz_seeds: no game_rmc seed for %s\n", name.c_str());
      std::exit(1);
    }
    if (name == "DOPlayer.RMCGetHit" && methods[n].cls == methods[n].declaring) playerHit = n;
    if (name == "DOAssaultBase.RMCGetHit") baseHit = n;
    if (name == "DOAssaultPoints.RMCAttemptCapture") capture = n;
    if (name == "DOHerfBarb.RMCZapTarget") zap = n;
    if (name == "DOProjectile.RMCEnableSticky") sticky = n;
    if (name == "DOProjectile.RMCExplode") blast = n;
    const std::string seed = std::string(methods[n].cls->name) + "." + methods[n].Name();
    const bool master = call->second.first;
    Seed("game_rmc", seed, input(n, master, call->second.second));
    // And the same call in the other role: a request that reached a copy,
    // an event on the master.
    Seed("game_rmc", seed + (master ? "-on-copy" : "-on-master"), input(n, !master, call->second.second));
  }
  Seed("game_rmc", "DOPlayer.RMCGetHit-copy", input(playerHit, false, hit(2, theirs)));
  Seed("game_rmc", "DOPlayer.RMCGetHit-own-persona", input(playerHit, true, hit(2, mine)));
  Seed("game_rmc", "DOPlayer.RMCGetHit-kind-0", input(playerHit, true, hit(0, theirs)));
  // A base hit in this station's own persona's name, and one below 0.
  Seed("game_rmc", "DOAssaultBase.RMCGetHit-own-persona",
       input(baseHit, true, [&](Kit::Message& m) { m.AddFloat(30.0f), m.AddUInt32(mine); }));
  Seed("game_rmc", "DOAssaultBase.RMCGetHit-negative",
       input(baseHit, true, [&](Kit::Message& m) { m.AddFloat(-30.0f), m.AddUInt32(theirs); }));
  // A capture in this station's own persona's name, and one for a team
  // that is not the capturer's.
  Seed("game_rmc", "DOAssaultPoints.RMCAttemptCapture-own-persona",
       input(capture, true, [&](Kit::Message& m) { m.AddUInt16(3), m.AddUInt32(mine), m.AddInt8(1); }));
  Seed("game_rmc", "DOAssaultPoints.RMCAttemptCapture-other-team",
       input(capture, true, [&](Kit::Message& m) { m.AddUInt16(3), m.AddUInt32(theirs), m.AddInt8(0); }));
  Bytes cut = input(playerHit, true, hit(2, theirs));
  cut.resize(6);
  Seed("game_rmc", "DOPlayer.RMCGetHit-cut", cut);
  // A barb's zap must name a player.
  Seed("game_rmc", "DOHerfBarb.RMCZapTarget-persona", input(zap, false, [&](Kit::Message& m) { m.AddUInt32(mine); }));
  // A projectile's switch turned off, and an explosion at the corners of
  // the world's range.
  Seed("game_rmc", "DOProjectile.RMCEnableSticky-off", input(sticky, true, [](Kit::Message& m) { m.AddBool(false); }));
  Seed("game_rmc", "DOProjectile.RMCExplode-corner",
       input(blast, false, [&](Kit::Message& m) { pos(m, -32768, 32767, -32768); }));
}

// The joining messages' payloads (first byte: 0 a JOIN_REQUEST, 1 a
// JOIN_RESPONSE), session descriptions and LAN discovery datagrams.
void SessionSeeds() {
  using W = tools::DOMessageWriter;
  using D = tools::DiscoveryWriter;
  auto payload = [](const Bytes& message) { return Bytes(message.begin() + 8, message.end()); };
  W::Authentication a;
  a.accessKeyChecksum = 676;
  Seed("join_payloads", "request", Prefixed(0, payload(W::JoinRequest(a, "token", "skirmish", 1, 0x10000))));
  a.optionFlags = 8;
  Seed("join_payloads", "request-unknown-option", Prefixed(0, payload(W::JoinRequest(a, "", "", 0, 0))));
  // Empty texts in their other form, a lone NUL each, as a peer may send them.
  Bytes nulTexts = W::AuthenticationRecord(a);
  for (int i = 0; i < 2; ++i) nulTexts.insert(nulTexts.end(), {1, 0, 0});
  W::U32(nulTexts, 0);
  W::U32(nulTexts, 0);
  Seed("join_payloads", "request-nul-texts", Prefixed(0, nulTexts));
  Seed("join_payloads", "welcome", Prefixed(1, payload(W::JoinResponse(1, 0x00C00002u, 0x00C00001u))));
  Seed("join_payloads", "refused", Prefixed(1, payload(W::JoinResponse(3, 0, 0))));
  D::Description d;
  d.accessKey = "VX2LANKEY";
  d.sessionName = "Harbour";
  d.sessionID = 0x2468ACE0u;
  d.discoveryProtocol = "LAN";
  d.hostStationURL = "rudp:/address=127.0.0.5;port=4659;sid=1;stream=1";
  d.attributes = {{"gt", "ctf"}, {"mi", "1f"}, {"mp", "8"}, {"np", "2"}};
  Seed("session_description", "harbour", D::DescriptionBytes(d));
  d.attributes = {{"a", std::string(127, 'v')}, {"b=", "x"}, {"c", "y|"}};
  Seed("session_description", "limits", D::DescriptionBytes(d));
  // Every text empty in its other form, a lone NUL.
  Bytes nulDescription{1};
  for (int i = 0; i < 2; ++i) nulDescription.insert(nulDescription.end(), {1, 0, 0});
  for (uint32_t v : {0x00040001u, 0x04C70001u, 0u, 7u}) W::U32(nulDescription, v);
  for (int i = 0; i < 4; ++i) nulDescription.insert(nulDescription.end(), {1, 0, 0});
  Seed("session_description", "nul-texts", nulDescription);
  // The LAN discovery datagrams: sealed under the kit's LAN key, and plain
  // (first byte 1: the target seals them) without their length and digest.
  const Bytes key = D::DeriveKey("LANSessionDiscovery", 16);
  d.attributes = {{"gt", "ctf"}, {"mp", "8"}};
  const Bytes reply = D::Reply(d);
  Seed("lan_discovery", "query", Prefixed(0, D::Encrypt(D::Query(), key)));
  Seed("lan_discovery", "reply", Prefixed(0, D::Encrypt(reply, key)));
  Seed("lan_discovery", "query-other-key", Prefixed(0, D::Encrypt(D::Query(), D::DeriveKey("other", 16))));
  Seed("lan_discovery", "plain-reply", Prefixed(1, Bytes(reply.begin() + 4, reply.end() - 16)));
  d.hostStationURL = "rudp:/sid=1";
  const Bytes noAddress = D::Reply(d);
  Seed("lan_discovery", "plain-reply-no-address", Prefixed(1, Bytes(noAddress.begin() + 4, noAddress.end() - 16)));
}

// Calls of the session layer's remote methods for the session_rmc target:
// the method (0 ElectNewMaster, 1 ConfirmElection, 2 SyncRequest, 3
// SyncResponse, 4 AdjustTime), the role byte (bit 0 master here, bit 1 the
// caller a station of the session), the arguments' length, the arguments,
// then the reply (outcome and returned values).
void SessionRmcSeeds() {
  auto bytes = [](const Kit::Message& m) {
    const Bytes all = MessageBytes(m);
    return Bytes(all.begin() + Kit::Message::kHeaderSize, all.end());
  };
  auto call = [&](uint8_t method, uint8_t role, const auto& args, const auto& reply) {
    Kit::Message a, r;
    args(a);
    reply(r);
    const Bytes in = bytes(a), out = bytes(r);
    Bytes seed{method, role, static_cast<uint8_t>(in.size())};
    seed.insert(seed.end(), in.begin(), in.end());
    seed.insert(seed.end(), out.begin(), out.end());
    return seed;
  };
  const uint32_t station2 = Kit::DOHandle::Make(3, 2), station3 = Kit::DOHandle::Make(3, 3);
  const uint32_t player = Kit::DOHandle::Make(35, 300);
  constexpr uint32_t kSuccess = 0x00060001u;
  auto elect = [&](Kit::Message& m) {
    m.AddUInt32(player), m.AddUInt32(station3), m.AddUInt8(2), m.AddUInt32(station2), m.AddUInt8(0), m.AddUInt16(15000);
  };
  auto elected = [&](Kit::Message& m) { m.AddUInt32(kSuccess), m.AddUInt32(station2), m.AddUInt8(3); };
  auto empty = [](Kit::Message& m) { m.AddUInt32(kSuccess); };
  Seed("session_rmc", "elect", call(0, 3, elect, elected));
  Seed("session_rmc", "elect-255", call(0, 3, [&](Kit::Message& m) {
         m.AddUInt32(player), m.AddUInt32(station3), m.AddUInt8(2), m.AddUInt32(station2), m.AddUInt8(255),
             m.AddUInt16(0);
       }, elected));
  Seed("session_rmc", "elect-stranger", call(0, 1, elect, elected));
  Seed("session_rmc", "confirm", call(1, 3, [&](Kit::Message& m) {
         m.AddUInt32(player), m.AddUInt32(station3), m.AddUInt32(station2);
       }, empty));
  Seed("session_rmc", "sync-request", call(2, 3, [](Kit::Message& m) { m.AddUInt64(12345); }, empty));
  Seed("session_rmc", "sync-response", call(3, 2, [](Kit::Message& m) {
         m.AddUInt64(12345), m.AddUInt64(99999), m.AddUInt32(3);
       }, empty));
  Seed("session_rmc", "adjust", call(4, 3, [](Kit::Message& m) { m.AddInt64(-250); }, empty));
  Bytes cut = call(0, 3, elect, elected);
  cut.resize(9);
  Seed("session_rmc", "elect-cut", cut);
}

// The lobby's records in their holders and the replies of its service
// protocols, written with the lobby writer.
tools::LobbyWriter::Match SeedMatch() {
  tools::LobbyWriter::Match match;
  match.gathering.id = 0x11;
  match.gathering.minParticipants = 1;
  match.gathering.maxParticipants = 16;
  match.gathering.policy = 7;
  match.gathering.flags = 0x10;
  match.gathering.description = "den";
  match.fixedA = 1;
  match.gameType = 2;
  match.mods = 0x81;
  match.loadouts = 0xFF;
  match.fixedB = 1;
  match.mapID = 2324;
  return match;
}

void LobbySeeds() {
  using W = tools::LobbyWriter;
  const Bytes match = W::Holder("VX2Match", W::VX2Match(SeedMatch()));
  Bytes matches = match;
  W::Append(matches, W::Holder("VX2Round", W::Gathering({})));  // no prototype: a dynamic gathering
  Seed("lobby_records", "gatherings", Prefixed(0x00, matches));
  Seed("lobby_records", "cut-gathering", Prefixed(0x00, Bytes(matches.begin(), matches.begin() + 40)));
  Bytes accounts = W::Holder("SvcAccountPrivate", W::AccountPrivate(5, "75011", W::DateTime(1980, 3, 2, 1, 0, 0)));
  W::Append(accounts, W::Holder("SvcAccountPublic", W::AccountPublic(3)));
  W::Append(accounts, W::Holder("Unknown", W::AccountPublic(3)));
  Seed("lobby_records", "accounts", Prefixed(0x01, accounts));

  // Replies to call 1, after the protocol byte.
  auto reply = [](uint8_t choice, uint32_t method, const Bytes& value) {
    const Bytes packet = tools::ProtocolWriter::SuccessReply(0, 1, method, value);
    return Prefixed(choice, Bytes(packet.begin() + 1, packet.end()));
  };
  Bytes tunes;
  W::U32(tunes, 2);
  W::F32(tunes, 0.5f);
  W::F32(tunes, 2.0f);
  Seed("lobby_replies", "tunes", reply(0x00, 1, tunes));
  const Bytes rows = W::List({W::StatsRow("k1", "ann", 4, {1.0f, 2.5f})});
  Seed("lobby_replies", "stats", reply(0x02, 2, rows));
  const Bytes found = W::List(
      {W::MatchQueryResult(match, {"rudp:/address=10.0.0.1;port=5000", "rudp:/address=10.0.0.2;port=5001"})});
  Seed("lobby_replies", "matches", reply(0x04, 3, found));
  Seed("lobby_replies", "matches-unwanted", reply(0x14, 3, found));
  Seed("lobby_replies", "no-matches", reply(0x04, 3, W::List({})));
  Seed("lobby_replies", "stats-added", reply(0x06, 4, {}));
  Seed("lobby_replies", "ended", reply(0x08, 5, {1}));
  Seed("lobby_replies", "unknown-method", reply(0x08, 9, {1}));
  Seed("lobby_replies", "other-method", reply(0x00, 2, rows));
  W::Friend pal;
  pal.id = 31;
  pal.name = "bob";
  pal.status = 2;
  pal.details = "a|b|c";
  pal.text = "hi";
  pal.gatherings = {match};
  Seed("lobby_replies", "friends", reply(0x09, 5, W::List({W::FriendRecord(pal)})));
  Seed("lobby_replies", "invited", reply(0x01, 1, {1}));
  const Bytes refused = tools::ProtocolWriter::FailureReply(0, 0x80040066u, 1);
  Seed("lobby_replies", "invite-refused", Prefixed(0x01, Bytes(refused.begin() + 1, refused.end())));
}

}  // namespace

// The ticket records, each behind the byte that picks its reader, made with
// the target's keys.
void TicketSeeds() {
  const auto ownBytes = fuzz::TicketOwnerKey(), sessionBytes = fuzz::TicketSessionKey();
  const Kit::Key own(ownBytes.data(), 16), session(sessionBytes.data(), 16);
  auto seed = [](const char* what, uint8_t reader, const Kit::Buffer& b) {
    Bytes out{reader};
    out.insert(out.end(), b.GetData(), b.GetData() + b.GetSize());
    Seed("ticket_records", what, out);
  };
  Kit::Buffer ticket, request, answer, reply, sealed;
  Kit::Tickets::MakeTicketData(own, 7, session, ticket);
  Kit::Tickets::MakeConnectionRequest(ticket, session, 7, 0x1234, 0xCAFE, request);
  Kit::Tickets::MakeTicketAnswer(own, session, 9, ticket, answer);
  Kit::Tickets::MakeConnectionReply(0xCAFF, reply);
  Kit::Buffer text(8);
  text.Write("login data", 10, 0);
  Kit::KerberosEncryption::Encrypt(text, own, sealed);
  seed("connection-request", fuzz::kConnectionRequest, request);
  seed("ticket-answer", fuzz::kTicketAnswer, answer);
  seed("ticket-data", fuzz::kTicketData, ticket);
  seed("connection-reply", fuzz::kConnectionReply, reply);
  seed("envelope", fuzz::kEnvelope, sealed);
}

// The ticket-granting answers as the station reads them: the byte that
// picks the call, then the reply after the protocol byte.
void TgsAnswerSeeds() {
  auto seed = [](const char* what, uint8_t call, Kit::Message& m) {
    Bytes out{call};
    const Kit::Buffer& b = *m.GetBuffer();
    out.insert(out.end(), b.GetData() + Kit::Message::GetHeaderSize(), b.GetData() + b.GetSize());
    Seed("tgs_answer", what, out);
  };
  auto head = [](Kit::Message& m, uint32_t method) {
    m.AddUInt8(1);
    m.AddUInt32(1);
    m.AddUInt32(method | 0x8000);
  };
  Kit::Buffer sealed(8);
  sealed.Write("login data and its checksum...", 30, 0);
  Kit::Message login, refused, ticket, four, five, failed;
  head(login, 1);
  login.AddUInt32(0x00010001);
  login.AddUInt32(1234);
  login.AddBuffer(sealed);
  login.AddString("rudps:/address=127.0.0.1;port=13016;PID=2;CID=1");
  login.AddUInt32(0);
  login.AddString("");
  login.AddString("");
  head(refused, 1);
  refused.AddUInt32(0x80030064);
  refused.AddUInt32(0);
  refused.AddBuffer(Kit::Buffer(1));
  refused.AddString("rudp:/");
  refused.AddUInt32(0);
  refused.AddString("rudp:/");
  refused.AddString("");
  head(ticket, 3);
  ticket.AddUInt32(0x00010001);
  ticket.AddBuffer(sealed);
  head(four, 4);
  four.AddUInt32(7);
  head(five, 5);
  five.AddString("text");
  failed.AddUInt8(0);
  failed.AddUInt32(0x80010002);
  failed.AddUInt32(1);
  seed("login", 0, login);
  seed("login-refused", 0, refused);
  seed("request-ticket", 1, ticket);
  seed("method-4", 2, four);
  seed("method-5", 2, five);
  seed("failure", 0, failed);
}

// The authentication service's requests: the method byte, then the payload.
void TgsRequestSeeds() {
  auto seed = [](const char* what, uint8_t method, Kit::Message& m) {
    Bytes out{method};
    const Kit::Buffer& b = *m.GetBuffer();
    out.insert(out.end(), b.GetData() + Kit::Message::GetHeaderSize(), b.GetData() + b.GetSize());
    Seed("tgs_request", what, out);
  };
  Kit::Message login, loginEx, ticket;
  login.AddString("alice");
  loginEx.AddString("alice");
  loginEx.AddString("ExtraLoginData");
  loginEx.AddUInt32(2);
  loginEx.AddUInt8(7);
  loginEx.AddUInt8(8);
  ticket.AddUInt32(1);
  ticket.AddUInt32(2);
  seed("login", 1, login);
  seed("login-ex", 2, loginEx);
  seed("request-ticket", 3, ticket);
}

// The secure-connection service's requests: a connection request made with
// the target's keys behind byte 0, protocol 11 requests behind their method.
void SecureRequestSeeds() {
  const auto ownBytes = fuzz::TicketOwnerKey(), sessionBytes = fuzz::TicketSessionKey();
  const Kit::Key own(ownBytes.data(), 16), session(sessionBytes.data(), 16);
  Kit::Buffer ticket, request;
  Kit::Tickets::MakeTicketData(own, 7, session, ticket);
  Kit::Tickets::MakeConnectionRequest(ticket, session, 7, 0, 0xCAFE, request);
  Bytes connect{0};
  connect.insert(connect.end(), request.GetData(), request.GetData() + request.GetSize());
  Seed("secure_request", "connection-request", connect);
  auto seed = [](const char* what, uint8_t method, Kit::Message& m) {
    Bytes out{method};
    const Kit::Buffer& b = *m.GetBuffer();
    out.insert(out.end(), b.GetData() + Kit::Message::GetHeaderSize(), b.GetData() + b.GetSize());
    Seed("secure_request", what, out);
  };
  Kit::Message urls, data, lookup;
  Kit::SecureConnection::AddUrlList(urls, {Kit::String("rudp:/address=10.0.0.1;port=3074;sid=2"),
                                           Kit::String("rudp:/address=192.168.1.2;port=3074;sid=2;type=2")});
  data.AddUInt32(5);
  data.AddUInt32(9);
  lookup.AddUInt32(0);
  lookup.AddUInt32(9);
  seed("register-urls", 1, urls);
  seed("request-connection-data", 2, data);
  seed("request-urls", 3, lookup);
}

// The back end's command lines: arguments split at NUL bytes.
void BackendOptionSeeds() {
  auto args = [](const std::vector<std::string>& list) {
    Bytes out;
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0) out.push_back(0);
      out.insert(out.end(), list[i].begin(), list[i].end());
    }
    return out;
  };
  Seed("backend_options", "add-account", args({"--data", "/tmp/x", "--port", "13015", "add-account", "alice"}));
  Seed("backend_options", "serve-pg",
       args({"--database", "postgresql://u@/db?host=/run", "--address", "0.0.0.0", "--log-level", "debug"}));
  Seed("backend_options", "bad-values", args({"--data", "--port", "65535", "--address", "1.2.3"}));
  Seed("backend_options", "notify", args({"--data", "/tmp/x", "notify", "alice", "1", "2", "3", "4294967295", "hi"}));
  Seed("backend_options", "access-key", args({"--data", "/tmp/x", "--access-key-file", "/etc/key"}));
  auto text = [](const std::string& t) { return Bytes(t.begin(), t.end()); };
  Seed("access_key", "line", text("Game-Access-Key-9\n"));
  Seed("access_key", "crlf", text("key\r\n"));
  Seed("access_key", "empty", text(""));
  Seed("access_key", "two-lines", text("one\ntwo\n"));
}

void KitSeeds() {
  KitBitStreamSeeds();
  KitReplySeeds();
  NetworkSeeds();
  KitMessageSeeds();
  DoStoreSeeds();
  DdlTypeSeeds();
  GameRmcSeeds();
  SessionRmcSeeds();  // the referee's and the clock's remote methods
  DoReceiveSeeds();
  RmcReceiveSeeds();
  RudpSeeds();
  VoiceStreamSeeds();
  VoiceChannelSeeds();
  VoicePacketSeeds();
  RudpEndPointSeeds();
  ProtocolBrokerSeeds();
  RemoteLogSeeds();
  SessionSeeds();
  LobbySeeds();
  BackendOptionSeeds();
  TicketSeeds();
  TgsRequestSeeds();
  SecureRequestSeeds();
  TgsAnswerSeeds();
}

}  // namespace seeds
