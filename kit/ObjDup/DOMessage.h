// The object-duplication protocol's message types: every DO message is a
// Kit::Message whose payload starts with one of these codes (u32, little
// endian), followed by the type's fields. The kit's builders and
// extractors (ObjDupProtocol), the message writer of tools/net and the tests
// share this one list.
#pragma once
#include <cstdint>

namespace Kit {

enum DOMessageType : uint32_t {
  kDOJoinRequest = 0,
  kDOJoinResponse = 1,
  kDOUpdate = 2,
  kDODelete = 4,
  kDOAction = 5,
  kDOCallOutcome = 8,
  kDORMCCall = 10,
  kDORMCResponse = 11,
  kDORoute = 12,
  kDOFetch = 13,
  kDOMessageBundle = 15,
  kDOProtocol = 16,
  // Never sent: the receive path gives it to a message it must not process.
  kDOIgnored = 254,
  kDOEndOfStream = 255,
};

// Whether code is one of the types above that travel between stations
// (254 is not one).
inline bool IsKnownDOMessageType(uint32_t code) {
  switch (code) {
    case kDOJoinRequest: case kDOJoinResponse: case kDOUpdate: case kDODelete: case kDOAction:
    case kDOCallOutcome: case kDORMCCall: case kDORMCResponse: case kDORoute: case kDOFetch:
    case kDOMessageBundle: case kDOProtocol: case kDOEndOfStream:
      return true;
    default:
      return false;
  }
}

// How deep bundles and ROUTEs may hold one another in a received message:
// a bundle inside a ROUTE is how a routed station gets its traffic, but
// nothing the kit sends nests further, so deeper nesting is dropped.
inline constexpr uint32_t kMaxDOMessageNesting = 2;

// What a JOIN_REQUEST carries, as it travels: the authentication record
// (19 bytes, in this order) and the joining station's identification. The
// session layer builds and checks them; the protocol only moves them.
struct JoinAuthentication {
  uint8_t compatibilityClass = 0;
  uint8_t protocolLevel = 0;
  uint8_t protocolRevision = 0;
  uint32_t kitVersion = 0;
  uint32_t kitBuild = 0;
  uint32_t accessKeyChecksum = 0;
  uint32_t optionFlags = 0;
};

}  // namespace Kit
