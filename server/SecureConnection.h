// The secure-connection service: stations logged in through the
// authentication service connect here (RUDP stream type 3, stream port 1,
// on the port after the authentication service's) with the ticket their
// login gave them, and then call protocol 11 on that connection: register
// the URLs they can be reached at, look up another principal's. The back
// end calls protocol 14 on the same connections to hand a station its
// notifications (server/Notifications.h).
//
// A connection is accepted only when its connection request carries a
// ticket sealed with the service's own key, names the ticket's principal,
// and matches an unexpired ticket on record, which it uses up: a request
// replayed on another connection finds no ticket and is refused.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/SecureConnectionProtocol.h"
#include "server/Database.h"

namespace Kit {
class EndPoint;
}

namespace backend {

namespace scp {

// The protocol's numbers are the station's own.
using namespace Kit::SecureConnection;

// One request's arguments as read from the wire (SecureConnectionWire.cpp).
struct Request {
  uint32_t method = 0;
  std::vector<std::string> urls;               // RegisterURLs
  uint32_t connectionId = 0, principalId = 0;  // RequestConnectionData, RequestURLs
};
// Reads method's arguments: false when they do not read whole, a count or
// a URL is beyond its cap, a URL holds anything but printable ASCII, or the
// method is unknown.
bool ReadRequest(uint32_t method, Kit::Message& request, Request* out);

// The connection request as the service reads it: false for a request
// without data, one that does not read whole, whose ticket does not open
// with own, or whose sealed part names another principal than its ticket.
bool ReadConnectionRequest(const Kit::Buffer& data, const Kit::KerberosEncryption& own,
                           Kit::Tickets::ConnectionRequest* out);

}  // namespace scp

class SecureConnections {
 public:
  // backend: this back end's name in the database (its host and secure
  // port), under which it keeps its connections; ownUrl: the service's
  // station URL, given out as the secure service's own place.
  SecureConnections(Database& db, std::string backend, std::string ownUrl);
  // Forgets what this back end left registered when it last stopped,
  // without doing so, and its connections' rows.
  ~SecureConnections();

  // Loads the service's key and clears this back end's stale rows.
  bool Start(std::string* error);
  const std::string& GetBackendName() const { return backend_; }

  enum class Verdict { kAccepted, kUnreadable, kNoTicket, kFailed };
  // The connection check without an end point: on kAccepted, request holds
  // the request read and reply the answer to its check value; otherwise
  // reply is untouched. A ticket accepted is used up.
  Verdict Check(const Kit::Buffer& data, Kit::Tickets::ConnectionRequest* request, Kit::Buffer& reply);
  // The connection manager's check: the end point takes the ticket's
  // principal and is served from now on. False refuses the connection.
  bool Accept(Kit::EndPoint* endPoint, const Kit::Buffer& data, Kit::Buffer& reply);
  // An accepted connection ended: its registrations go.
  void Ended(Kit::EndPoint* endPoint);

  // Reads method's arguments from request and writes its answer values into
  // reply, for the call that came on caller. False, with reply untouched,
  // when the request does not read whole or the method is unknown.
  bool Handle(uint32_t method, Kit::Message& request, Kit::EndPoint* caller, Kit::Message& reply);

  // The live connections of principal that registered their URLs, oldest
  // first: a station registers them once its login is done, and takes
  // calls (notifications) only after that.
  std::vector<Kit::EndPoint*> ConnectionsOf(uint32_t principal) const;
  // How many connections registered their URLs so far.
  uint64_t GetRegisteredCount() const { return registered_; }
  // Every principal with a registered connection here, in ascending order.
  std::vector<uint32_t> Principals() const;

 private:
  struct Connection {
    uint32_t principal = 0;
    uint32_t id = 0;  // given by the first RegisterURLs
    uint64_t order = 0;
    std::string publicUrl;
  };
  void RegisterURLs(Connection& c, const std::vector<std::string>& urls, Kit::Message& reply);
  // The registrations of principal (of one connection when connection is
  // not 0), as (URL, connection ID) in the order they were given.
  std::vector<std::pair<std::string, uint32_t>> Registrations(uint32_t principal, uint32_t connection);
  void Drop(const Connection& c);

  Database& db_;
  std::string backend_, ownUrl_;
  Kit::KerberosEncryption own_;
  std::map<Kit::EndPoint*, Connection> connections_;
  uint64_t accepted_ = 0;
  uint64_t registered_ = 0;
  int64_t lastRefusalLog_ = 0;
  uint32_t refusalsNotLogged_ = 0;
};

}  // namespace backend
