// Protocol 11 on the kit's remote-call layer, and the pieces that put the
// secure-connection service on its RUDP transport: the connection manager
// whose connection check is the service's, and the listener that tells it
// of connections that end.
#pragma once
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/ConnectionManager.h"
#include "server/SecureConnection.h"

namespace backend {

class SecureConnectionProtocol : public Kit::ServerProtocol {
 public:
  explicit SecureConnectionProtocol(SecureConnections& service);
  // A request that does not read, or an unknown method, is answered with the
  // call's failure (0x80010002) and nothing else.
  void Dispatch(Kit::Message& request, Kit::Message& reply, bool& replyWritten) override;

 private:
  SecureConnections& service_;
};

// Accepts a connection only when the service's check does, with the
// check's reply; the accepted end point's events go to the listener.
class SecureConnectionManager : public Kit::ConnectionManager {
 public:
  SecureConnectionManager(SecureConnections& service, Kit::EndPointEventHandler* listener)
      : ConnectionManager(listener), service_(service) {}
  bool OnConnectionRequest(Kit::EndPoint* endPoint, const Kit::Buffer& data, Kit::Buffer& reply) override;

 private:
  SecureConnections& service_;
};

// Every message and event goes to the broker; an end of connection also to
// the service, after the broker heard of it.
class SecureListener : public Kit::EndPointEventHandler {
 public:
  SecureListener(Kit::ProtocolRequestBroker* broker, SecureConnections* service) : broker_(broker), service_(service) {}
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    broker_->OnMessageReceived(endPoint, packet);
  }
  void OnEndPointEvent(Kit::EndPoint* endPoint, uint32_t code) override;

 private:
  Kit::ProtocolRequestBroker* broker_;
  SecureConnections* service_;
};

}  // namespace backend
