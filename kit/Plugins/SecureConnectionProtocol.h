// The secure-connection protocol (ID 11) as the station and the back end
// both speak it: its numbers and the records it and the login answer carry.
// Readers cap every count before they reserve anything for it.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/String.h"

namespace Kit {

class Message;

namespace SecureConnection {

inline constexpr uint32_t kProtocolId = 11;
inline constexpr uint32_t kRegisterURLs = 1, kRequestConnectionData = 2, kRequestURLs = 3;
// The secure-connection service's own principal, and the connection ID a
// station logged in as that principal takes.
inline constexpr uint32_t kServerPrincipal = 2;
inline constexpr uint32_t kServerConnectionId = 1;
// Most URLs in one list, special protocols in one record, bytes in one URL.
inline constexpr uint32_t kMaxUrls = 32;
inline constexpr uint32_t kMaxSpecialProtocols = 64;
inline constexpr uint32_t kMaxUrlBytes = 1024;

// A list of URL texts: u32 count, then each as a string.
bool AddUrlList(Message& m, const std::vector<String>& urls);
// Appends to urls; false when the list does not read whole, its count is
// over kMaxUrls or a URL is longer than kMaxUrlBytes.
bool ExtractUrlList(Message& m, std::vector<String>* urls);
// One URL text: always with its NUL on the wire; read capped at kMaxUrlBytes.
bool AddUrl(Message& m, const String& url);
bool ExtractUrl(Message& m, String* url);

}  // namespace SecureConnection

// Where a login's answer says the secure servers are: the server of the
// ordinary protocols (empty: the station builds its URL itself), the
// protocols the special server serves, and that server (empty: none).
struct SvcConnectionData {
  String regularUrl{"rudp:/"};
  std::vector<uint8_t> specialProtocols;
  String specialUrl{"rudp:/"};

  bool AddToMessage(Message& m) const;
  bool ExtractFromMessage(Message& m);
};

// One place at which a principal can be reached, and its connection ID there.
struct ConnectionData {
  String url;
  uint32_t connectionId = 0;

  bool AddToMessage(Message& m) const;
  bool ExtractFromMessage(Message& m);
};

namespace SecureConnection {
bool AddConnectionDataList(Message& m, const std::vector<ConnectionData>& list);
// Appends to list; the same caps as ExtractUrlList.
bool ExtractConnectionDataList(Message& m, std::vector<ConnectionData>* list);
}  // namespace SecureConnection

}  // namespace Kit
