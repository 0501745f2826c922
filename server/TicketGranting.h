// The authentication service (protocol 10, ticket granting): Login, LoginEx
// and RequestTicket. It reads a request's arguments after the method ID and
// writes the answer's values, leaving the remote-call framing to the broker.
// Everything read comes from the wire: lengths and names are checked before
// use, and a request that does not read whole gets the protocol's error.
#pragma once
#include <cstdint>
#include <string>

#include "kit/Plugins/Message.h"
#include "kit/Plugins/TicketGrantingProtocol.h"
#include "server/Database.h"

namespace backend {

namespace tgs {

// The protocol's numbers are the station's own.
using namespace Kit::TicketGranting;

// A LoginEx's extra data larger than this is refused before it is read.
inline constexpr uint32_t kMaxExtraDataBytes = 4096;
// How long an issued ticket's session key is honoured, in seconds.
inline constexpr int64_t kTicketLifetime = 3600;
// The principal of the secure-connection service: tickets to it are what a
// login hands out. Its name begins with '$', which no account may.
inline constexpr const char* kSecureServiceName = "$secure-connection";

// One request's arguments as read from the wire (TicketGrantingWire.cpp).
struct Request {
  uint32_t method = 0;
  std::string name;               // Login, LoginEx
  std::string extraType;          // LoginEx: the extra data's type name
  uint32_t extraBytes = 0;        // LoginEx: its size (read past, not kept)
  uint32_t source = 0, target = 0;  // RequestTicket
};
// Reads method's arguments: false when they do not read whole, a length is
// beyond its cap, or the method is unknown.
bool ReadRequest(uint32_t method, Kit::Message& request, Request* out);

}  // namespace tgs

class TicketGranting {
 public:
  // secureUrl: the station URL at which the secure-connection service
  // answers, handed to every station in its login's connection data.
  TicketGranting(Database& db, std::string secureUrl);

  // Finds the secure service's principal (ID 2, made by the schema's
  // migrations and shared by every back end of the database). False when
  // the database fails or the principal is missing.
  bool Start(std::string* error);
  uint32_t GetSecurePrincipal() const { return securePrincipal_; }

  // Reads method's arguments from request and writes its answer values into
  // reply. caller: the principal of the secure connection the call came on
  // (0 on the authentication service's plain connection, where anyone may
  // ask: answers open only with the principal's key). False, with reply
  // untouched, when the request does not read whole or the method is
  // unknown: the caller answers kMalformedRequest.
  bool Handle(uint32_t method, Kit::Message& request, uint32_t caller, Kit::Message& reply);

 private:
  // withData: the request of a LoginEx (its extra data is read past).
  void Login(const std::string& name, const tgs::Request* withData, Kit::Message& reply);
  void RequestTicket(uint32_t caller, uint32_t source, uint32_t target, Kit::Message& reply);
  // A fresh session key and a ticket from source to target stored; the
  // answer for source's key into answer. False when the database fails.
  bool Issue(uint32_t source, uint32_t target, const Blob& sourceKey, const Blob& targetKey, Kit::Buffer& answer);

  Database& db_;
  std::string secureUrl_;
  uint32_t securePrincipal_ = 0;
};

}  // namespace backend
