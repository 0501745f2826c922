// A station for the back end's tests, made of the kit's raw pieces: RUDP
// transports of stream type 3 on this test's kit, remote calls written and
// read by hand, a login through protocol 10, the connection request of a
// secure connection, and a request broker that serves protocol 14 so that
// the back end's notifications are answered and kept.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/NotificationProtocol.h"
#include "kit/Plugins/RUDPTransport.h"

namespace online_test {

// The test's kit: a core for the scheduler, the network object, datagrams
// received inside this thread's dispatch as the back end does.
struct StationKit {
  StationKit();
  ~StationKit();
  // Serves the kit's jobs until done holds or the deadline passes.
  bool ServeUntil(const std::function<bool()>& done, int seconds = 30);
  Kit::Core* core;
  Kit::Network* network;
};

// What a station's login gave: its principal, its ticket to the secure
// service and the session key in it.
struct LoginTicket {
  LoginTicket() = default;
  LoginTicket(const LoginTicket& other) { *this = other; }
  LoginTicket& operator=(const LoginTicket&) = default;
  uint32_t principal = 0;
  Kit::Buffer ticket;
  Kit::Key session;
  uint32_t target = 0;
  std::string secureUrl;  // the connection data's secure-server URL
};

class Station {
 public:
  // A station with its own UDP port, reaching the back end at address.
  Station(StationKit& kit, const std::string& address);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Connects to port (stream port 1) with data as the connection request
  // (none when null): the end point, or null when the connect failed.
  Kit::EndPoint* Connect(uint16_t port, const Kit::Buffer* data);
  // A protocol call (server protocol id, method, the arguments' bytes as
  // args writes them) on endPoint, waited for: false when no reply came.
  // answer receives the values after the method ID, result the call's
  // success byte and, on failure, its error.
  bool Call(Kit::EndPoint* endPoint, uint32_t protocol, uint32_t method, const std::function<void(Kit::Message&)>& args,
            std::unique_ptr<Kit::Message>* answer, uint32_t* error = nullptr);
  // Logs in to the authentication service at authPort and opens the login
  // data with password: false when any step fails.
  bool Login(uint16_t authPort, const std::string& name, const std::string& password, LoginTicket* out);
  // login's principal asks the authentication service for a ticket to
  // target and opens the answer with password: false when any step fails.
  bool RequestTicket(uint16_t authPort, const LoginTicket& login, const std::string& password, uint32_t target,
                     LoginTicket* out);
  // The connection request for ticket, with check.
  static Kit::Buffer Request(const LoginTicket& t, uint32_t check, uint32_t connection = 0);
  // A secure connection with the login's ticket.
  Kit::EndPoint* ConnectSecure(uint16_t securePort, const LoginTicket& t);
  bool Disconnect(Kit::EndPoint* endPoint);

  // The notification events the back end sent, in arrival order.
  const std::vector<Kit::NotificationEvent>& Events() const { return events_; }
  // From now on every event is answered with the call's failure, and
  // counted instead of kept.
  void RefuseNotifications() { refuse_ = true; }
  int Refused() const { return refused_; }

 private:
  class Handler;
  class Notifications;
  StationKit& kit_;
  std::string address_;
  uint16_t port_ = 0;
  // A root of its own: stations of one test share a kit, and a root routes
  // by stream byte only.
  Kit::RootTransport root_;
  Kit::RUDPTransport transport_{3};
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<Notifications> notifications_;
  Kit::ProtocolRequestBroker broker_;
  Kit::ConnectionManager manager_{static_cast<Kit::EndPointEventHandler*>(nullptr)};
  uint32_t nextCall_ = 1;
  std::vector<Kit::NotificationEvent> events_;
  bool refuse_ = false;
  int refused_ = 0;
  std::vector<Kit::EndPoint*> open_;
};

}  // namespace online_test
