// The payloads of the two joining messages, after their type: what a
// JOIN_REQUEST carries (the authentication record, then the joining
// station's identification) and what a JOIN_RESPONSE carries (the answer
// and, for a welcome, the two station handles). The protocol's builders and
// extractors, the session layer and the fuzz targets share these codecs.
//
// Reads are checked: a payload cut short answers false, and what was read
// before the cut stays in the record.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DOMessage.h"

namespace Kit {

class Message;

// The joining station's identification, as a JOIN_REQUEST carries it.
struct JoinIdentification {
  String token;
  String processName;
  uint32_t processType = 0;
  uint32_t productVersion = 0;
};

// The authentication record on the wire: 19 bytes, the checksum before the
// option flags.
static constexpr uint32_t kJoinAuthenticationSize = 19;
bool AddJoinAuthentication(Message& message, const JoinAuthentication& authentication);
bool ExtractJoinAuthentication(Message& message, JoinAuthentication& authentication);

bool AddJoinIdentification(Message& message, const JoinIdentification& identification);
// Either form of the empty text reads as empty (Message::ExtractText).
bool ExtractJoinIdentification(Message& message, JoinIdentification& identification);

struct JoinRequestPayload {
  JoinAuthentication authentication;
  JoinIdentification identification;
};
bool AddJoinRequest(Message& message, const JoinRequestPayload& request);
bool ExtractJoinRequest(Message& message, JoinRequestPayload& request);

// The answer of a session master: 1 welcomes (and only then the handles
// follow: the joining station's new handle, then the master's); any other
// value refuses.
struct JoinResponsePayload {
  static constexpr uint8_t kWelcome = 1;
  static constexpr uint8_t kRefused = 3;
  uint8_t response = 0;
  DOHandle station;
  DOHandle master;
};
bool AddJoinResponse(Message& message, const JoinResponsePayload& response);
bool ExtractJoinResponse(Message& message, JoinResponsePayload& response);

}  // namespace Kit
