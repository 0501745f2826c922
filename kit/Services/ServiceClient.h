// The base of every service client (authentication, secure connection,
// friends, matchmaking, ...): it binds to a set of credentials, picks the
// end point that serves its protocol and registers its protocols on the
// service transport's request broker at its first bind. The game adds
// protocols of its own with IDs of 100 and up.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Credentials;
class EndPoint;
class Protocol;
class ProtocolRequestBroker;
class ServiceTransport;

class ServiceClient : public RootObject {
 public:
  // Which end point the client calls through.
  enum ConnectionKind : int32_t {
    kAuthenticationConnection = 1,
    kSecureConnection = 2,
    // Any other kind: the secure end point, or the special one for a
    // protocol the credentials list among the special server's.
    kServiceConnection = 3,
  };
  // IDs below this belong to the kit's own protocols.
  static constexpr uint8_t kFirstExtraProtocol = 100;
  // A protocol's ID travels in 7 bits of its key byte: a larger one would
  // reach another protocol.
  static constexpr uint8_t kLastProtocol = 127;

  explicit ServiceClient(int32_t connectionKind);
  virtual ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // Hooks for clients whose protocol clients can dispatch locally; the
  // others keep these defaults.
  virtual void SetLocalDispatch(bool local, uint32_t flags) {
    (void)local;
    (void)flags;
  }
  virtual bool GetLocalDispatch() const { return false; }
  // After every bind and unbind: hand the end point to the protocols.
  virtual void UpdateProtocolEndPoints() {}
  // At the first bind: select the end point and register the protocols.
  virtual bool RegisterProtocols() { return true; }

  // Takes a reference on credentials (none: false) and their service
  // transport; registers the protocols once. Under the scheduler lock.
  bool Bind(Credentials* credentials);
  // Lets go of the credentials and the end point; the protocols stay
  // registered. Under the scheduler lock.
  bool Unbind();
  void SetCredentials(Credentials* credentials);
  Credentials* GetCredentials() const { return credentials_; }

  // Sets the end point from the credentials for protocol; later binds
  // select again for the same protocol.
  void SelectEndPoint(uint8_t protocol);
  EndPoint* GetEndPoint() const { return endPoint_; }
  void SetEndPoint(EndPoint* endPoint) { endPoint_ = endPoint; }
  bool IsConnected() const;

  int32_t GetConnectionKind() const { return kind_; }
  ServiceTransport* GetServiceTransport() const { return transport_; }
  // The service transport's broker, or null before the first bind.
  ProtocolRequestBroker* GetRequestBroker() const;
  bool AreProtocolsRegistered() const { return registered_; }

  // Registers a game protocol (ID 100 and up) on the service transport's
  // broker with the client's end point; false for a kit ID, one above
  // 127, a taken ID, or before the client knows its service transport.
  bool RegisterExtraProtocol(Protocol* protocol, uint8_t id);

 private:
  EndPoint* endPoint_ = nullptr;
  int32_t kind_;
  ServiceTransport* transport_ = nullptr;
  Credentials* credentials_ = nullptr;
  bool registered_ = false;
  bool selected_ = false;
  uint8_t protocol_ = 0;
};

}  // namespace Kit
