// The transport of every conversation with the online back end: a RUDP
// transport of its own (stream type 3), with its own request broker and
// connection manager, kept apart from the game's session transport. The
// secure transport ("rudps") is installed on it after construction.
#pragma once
#include <cstdint>

#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"

namespace Kit {

class EndPoint;
class Network;
class PacketIn;
class ProtocolRequestBroker;
class RUDPTransport;
class SecureTransport;
class Transport;

class ServiceTransport : public EndPointEventHandler {
 public:
  static constexpr uint8_t kStreamType = 3;
  // The RUDP options the service stream runs with: a peer is faulty after
  // a minute of silence, and kept alive every ten seconds.
  static constexpr uint32_t kFaultTimeoutMs = 60000;
  static constexpr uint32_t kKeepAliveMs = 10000;
  // Start flags.
  static constexpr uint32_t kStartManagerFlag = 0x1;  // handed to the connection manager
  static constexpr uint32_t kStartExactPort = 0x2;    // no fall-back to any free port

  // The program's access key: the service stream's checksum seed is the
  // sum of its bytes, so station and back end must share it. Read by each
  // new service transport.
  static String s_accessKey;

  // Seeds the stream's checksum from s_accessKey and builds the RUDP
  // transport, the broker and the connection manager.
  explicit ServiceTransport(uint8_t streamType);
  ~ServiceTransport() override;
  ServiceTransport(const ServiceTransport&) = delete;
  ServiceTransport& operator=(const ServiceTransport&) = delete;

  // Binds localPort (falls back to any free port unless kStartExactPort)
  // and opens the RUDP transport on it with streamOption as its stream
  // port. False when already started or nothing could be opened.
  bool Start(uint16_t localPort, uint8_t streamOption, uint32_t flags);
  bool IsStarted() const { return started_; }
  uint16_t GetLocalPort() const { return localPort_; }
  // Ends the connection manager; IsTerminated once it is.
  void Terminate();
  bool IsTerminated() const;

  // Owns secure from here on; check answers the connection requests that
  // reach the connection manager, with secure as its context.
  void SetSecureTransport(SecureTransport* secure, ConnectionManager::ReplyingRequestCheck check);

  ProtocolRequestBroker* GetRequestBroker() const { return broker_; }
  ConnectionManager* GetConnectionManager() const { return manager_; }
  RUDPTransport* GetRUDPTransport() const { return rudp_; }
  SecureTransport* GetSecureTransport() const { return secure_; }

  // The end points' events: a message to process, and the two
  // notifications of a change of connection.
  virtual void ProcessMessage(EndPoint* endPoint, PacketIn* message) = 0;
  void OnMessageReceived(EndPoint* endPoint, PacketIn* packet) override { ProcessMessage(endPoint, packet); }
  void OnEndPointEvent(EndPoint* endPoint, uint32_t code) override = 0;
  void OnEndPointEvent(EndPoint* endPoint) override = 0;

 protected:
  // Queues a job that hands message to the broker on the scheduler; the
  // job does nothing once this transport is gone.
  void QueueMessage(EndPoint* endPoint, PacketIn* message);

 private:
  class Lifetime;
  Network* network_;
  Lifetime* lifetime_;
  RUDPTransport* rudp_;
  SecureTransport* secure_ = nullptr;
  ProtocolRequestBroker* broker_;
  ConnectionManager* manager_;
  bool started_ = false;
  uint16_t localPort_ = 0;
};

// The station's service transport (stream type 3): messages are processed
// by jobs of the kit scheduler, never on a receive thread.
class ClientServiceTransport : public ServiceTransport {
 public:
  ClientServiceTransport() : ServiceTransport(kStreamType) {}
  void ProcessMessage(EndPoint* endPoint, PacketIn* message) override;
  void OnEndPointEvent(EndPoint* endPoint, uint32_t code) override;
  void OnEndPointEvent(EndPoint* endPoint) override;
};

}  // namespace Kit
