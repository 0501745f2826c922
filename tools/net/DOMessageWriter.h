// Builds object-duplication messages byte by byte (a 32-bit little-endian
// length header counting the bytes after it, the 32-bit type, the type's
// fields) for test fixtures and fuzz seeds. The type codes are the kit's
// (kit/ObjDup/DOMessage.h); the layouts are written out here on their own,
// so that a test can hold the kit's builders against them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class DOMessageWriter {
 public:
  using Bytes = std::vector<uint8_t>;

  // A message of type with payload fields after the type.
  static Bytes Message(uint32_t type, const Bytes& fields);

  static Bytes Update(uint32_t object, uint8_t dataset, const Bytes& update);
  static Bytes Delete(uint32_t object);
  static Bytes Action(uint32_t object, uint32_t method, const Bytes& arguments);
  static Bytes CallOutcome(uint32_t callId, uint32_t outcome);
  static Bytes RMCCall(uint32_t callId, uint32_t flags, uint32_t source, uint32_t target, uint32_t method,
                       const Bytes& arguments);
  static Bytes RMCResponse(uint32_t callId, const Bytes& reply);
  static Bytes Route(uint32_t target, uint32_t source, const Bytes& routed);
  static Bytes Fetch(uint32_t callId, uint32_t object, uint32_t station);
  // Each entry a whole message; the 32-bit 0 that ends the bundle is added.
  static Bytes Bundle(const std::vector<Bytes>& entries);
  static Bytes EOS(uint32_t station);
  static Bytes JoinResponse(uint8_t response, uint32_t station, uint32_t master);
  // The join authentication record (19 bytes: the checksum before the
  // option flags) and a JOIN_REQUEST carrying it and the station's
  // identification (texts as kit strings).
  struct Authentication {
    uint8_t compatibilityClass = 2;
    uint8_t protocolLevel = 2;
    uint8_t protocolRevision = 12;
    uint32_t kitVersion = 0x00040001u;
    uint32_t kitBuild = 0x04C70001u;
    uint32_t accessKeyChecksum = 0;
    uint32_t optionFlags = 0;
  };
  static Bytes AuthenticationRecord(const Authentication& a);
  static Bytes JoinRequest(const Authentication& a, const std::string& token, const std::string& processName,
                           uint32_t processType, uint32_t productVersion);
  // A session text as the kit writes one: 16-bit length counting the NUL,
  // the characters, the NUL; the empty text as the lone length 0.
  static void Text(Bytes& b, const std::string& text);
  // The DO protocol's requests, after a protocol call ID.
  static Bytes Creation(uint32_t callId, uint32_t object, uint32_t master, uint8_t sequence, const Bytes& datasets);
  static Bytes Migration(uint32_t callId, uint32_t migrationId, uint32_t previous, uint32_t object, uint32_t next,
                         uint8_t sequence, const std::vector<uint32_t>& set);

  // Field writers.
  static void U8(Bytes& b, uint8_t v) { b.push_back(v); }
  static void U16(Bytes& b, uint16_t v);
  static void U32(Bytes& b, uint32_t v);
  static void U64(Bytes& b, uint64_t v);
  static void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
};

}  // namespace tools
