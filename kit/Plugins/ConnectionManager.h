// The connection manager: the kit component that answers connection
// requests of its transports and makes connections to a list of URLs.
// A request is accepted only while requests are accepted and the request
// check answers true; the new end point's events then go to the manager's
// protocol. Connect runs as a job (JobConnectEndPoint) that tries the URLs
// in order and ends the caller's call context.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/Buffer.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/StepSequenceJob.h"
#include "kit/Core/SystemComponent.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Plugins/Transport.h"

namespace Kit {

class ConnectionManager : public SystemComponent, public TransportEventHandler {
 public:
  // Checks a request's connection data: true accepts.
  using RequestCheck = bool (*)(void* context, EndPoint* endPoint, const Buffer& data);
  // The same, writing the reply data the connecting side reads.
  using ReplyingRequestCheck = bool (*)(void* context, EndPoint* endPoint, const Buffer& data, Buffer& reply);

  // Built on a protocol, whose handler takes the new end points' events.
  explicit ConnectionManager(EndPointEventHandler* protocol);
  // Built on a service transport, the default for connections.
  explicit ConnectionManager(Transport* serviceTransport);
  ~ConnectionManager() override;
  const char* GetType() const override { return "ConnectionManager"; }

  // Listens to the transport's requests; the default one serves URLs of
  // any scheme it takes.
  void AddTransport(Transport* transport, bool isDefault = false);
  Transport* FindTransport(const char* scheme) const;
  void SetAcceptRequests(bool accept) { m_accept = accept; }
  bool GetAcceptRequests() const { return m_accept; }
  void SetRequestCheck(RequestCheck check, void* context) {
    m_check = check;
    m_replyCheck = nullptr;
    m_checkContext = context;
  }
  void SetRequestCheck(ReplyingRequestCheck check, void* context) {
    m_check = nullptr;
    m_replyCheck = check;
    m_checkContext = context;
  }

  bool OnConnectionRequest(EndPoint* endPoint, const Buffer& data, Buffer& reply) override;
  void OnConnectionlessMessage(PacketIn* packet) override { (void)packet; }
  // The request check: the installed callback, or true.
  virtual bool CheckRequest(EndPoint* endPoint, const Buffer& data);
  bool CheckRequest(EndPoint* endPoint, const Buffer& data, Buffer& reply);

  // Connects to the first reachable URL: false, starting nothing, when the
  // call context cannot start. Otherwise the call ends CallSuccess with
  // *out holding the end point (one reference for the caller), or
  // CallFailure. data may be null; reply, when given, receives the
  // accepting side's reply data on success (it must outlive the call).
  bool Connect(CallContext* context, const Buffer* data, Buffer* reply, const std::vector<StationURL>& urls,
               EndPoint** out, uint32_t timeoutMs);
  // Starts the disconnection; the call ends once it is done. False when it
  // cannot start.
  bool Disconnect(CallContext* context, EndPoint* endPoint);
  // Stops accepting and ends the component (state 64).
  bool Terminate();

 private:
  struct Entry {
    Transport* transport;
    bool isDefault;
  };
  EndPointEventHandler* m_protocol = nullptr;
  std::vector<Entry> m_transports;
  bool m_accept = true;
  RequestCheck m_check = nullptr;
  ReplyingRequestCheck m_replyCheck = nullptr;
  void* m_checkContext = nullptr;
};

// Tries the URLs of a connection in order.
class JobConnectEndPoint : public StepSequenceJob {
 public:
  static constexpr uint32_t kPollMs = 10;
  JobConnectEndPoint(ConnectionManager* manager, CallContext* context, const Buffer* data,
                     const std::vector<StationURL>& urls, EndPoint** out, uint32_t timeoutMs,
                     Buffer* reply = nullptr);
  ~JobConnectEndPoint() override;

  void StartNext();
  void WaitConnected();

 private:
  void Finish(bool success);
  ConnectionManager* m_manager;
  CallContext* m_context;
  Buffer m_data;
  bool m_hasData;
  std::vector<StationURL> m_urls;
  size_t m_next = 0;
  EndPoint** m_out;
  Buffer* m_reply;
  uint32_t m_timeoutMs;
  EndPoint* m_endPoint = nullptr;
};

}  // namespace Kit
