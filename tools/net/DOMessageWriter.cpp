#include "tools/net/DOMessageWriter.h"

namespace tools {

using Bytes = DOMessageWriter::Bytes;

void DOMessageWriter::U16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void DOMessageWriter::U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void DOMessageWriter::U64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes DOMessageWriter::Message(uint32_t type, const Bytes& fields) {
  Bytes b;
  U32(b, static_cast<uint32_t>(4 + fields.size()));
  U32(b, type);
  Append(b, fields);
  return b;
}

Bytes DOMessageWriter::Update(uint32_t object, uint8_t dataset, const Bytes& update) {
  Bytes f;
  U32(f, object);
  U8(f, dataset);
  Append(f, update);
  return Message(2, f);
}

Bytes DOMessageWriter::Delete(uint32_t object) {
  Bytes f;
  U32(f, object);
  return Message(4, f);
}

Bytes DOMessageWriter::Action(uint32_t object, uint32_t method, const Bytes& arguments) {
  Bytes f;
  U32(f, object);
  U32(f, method);
  Append(f, arguments);
  return Message(5, f);
}

Bytes DOMessageWriter::CallOutcome(uint32_t callId, uint32_t outcome) {
  Bytes f;
  U32(f, callId);
  U32(f, outcome);
  return Message(8, f);
}

Bytes DOMessageWriter::RMCCall(uint32_t callId, uint32_t flags, uint32_t source, uint32_t target, uint32_t method,
                               const Bytes& arguments) {
  Bytes f;
  for (uint32_t v : {callId, flags, source, target, method}) U32(f, v);
  Append(f, arguments);
  return Message(10, f);
}

Bytes DOMessageWriter::RMCResponse(uint32_t callId, const Bytes& reply) {
  Bytes f;
  U32(f, callId);
  Append(f, reply);
  return Message(11, f);
}

Bytes DOMessageWriter::Route(uint32_t target, uint32_t source, const Bytes& routed) {
  Bytes f;
  U32(f, target);
  U32(f, source);
  Append(f, routed);
  return Message(12, f);
}

Bytes DOMessageWriter::Fetch(uint32_t callId, uint32_t object, uint32_t station) {
  Bytes f;
  for (uint32_t v : {callId, object, station}) U32(f, v);
  return Message(13, f);
}

Bytes DOMessageWriter::Bundle(const std::vector<Bytes>& entries) {
  Bytes f;
  for (const Bytes& e : entries) Append(f, e);
  U32(f, 0);
  return Message(15, f);
}

Bytes DOMessageWriter::EOS(uint32_t station) {
  Bytes f;
  U32(f, station);
  return Message(255, f);
}

void DOMessageWriter::Text(Bytes& b, const std::string& text) {
  if (text.empty()) {
    U16(b, 0);  // the empty text has one form: no storage
    return;
  }
  U16(b, static_cast<uint16_t>(text.size() + 1));
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
}

Bytes DOMessageWriter::AuthenticationRecord(const Authentication& a) {
  Bytes f;
  U8(f, a.compatibilityClass);
  U8(f, a.protocolLevel);
  U8(f, a.protocolRevision);
  U32(f, a.kitVersion);
  U32(f, a.kitBuild);
  U32(f, a.accessKeyChecksum);
  U32(f, a.optionFlags);
  return f;
}

Bytes DOMessageWriter::JoinRequest(const Authentication& a, const std::string& token, const std::string& processName,
                                   uint32_t processType, uint32_t productVersion) {
  Bytes f = AuthenticationRecord(a);
  Text(f, token);
  Text(f, processName);
  U32(f, processType);
  U32(f, productVersion);
  return Message(0, f);
}

Bytes DOMessageWriter::JoinResponse(uint8_t response, uint32_t station, uint32_t master) {
  Bytes f;
  U8(f, response);
  if (response == 1) {
    U32(f, station);
    U32(f, master);
  }
  return Message(1, f);
}

Bytes DOMessageWriter::Creation(uint32_t callId, uint32_t object, uint32_t master, uint8_t sequence,
                                const Bytes& datasets) {
  Bytes f;
  for (uint32_t v : {callId, 2u, object, master}) U32(f, v);
  U8(f, sequence);
  U32(f, static_cast<uint32_t>(datasets.size()));
  Append(f, datasets);
  return Message(16, f);
}

Bytes DOMessageWriter::Migration(uint32_t callId, uint32_t migrationId, uint32_t previous, uint32_t object,
                                 uint32_t next, uint8_t sequence, const std::vector<uint32_t>& set) {
  Bytes f;
  for (uint32_t v : {callId, 1u, migrationId, previous, object, next}) U32(f, v);
  U8(f, sequence);
  U32(f, static_cast<uint32_t>(set.size()));
  for (uint32_t h : set) U32(f, h);
  return Message(16, f);
}

}  // namespace tools
