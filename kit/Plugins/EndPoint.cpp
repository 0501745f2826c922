#include "kit/Plugins/EndPoint.h"

#include "kit/Core/Log.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Transport.h"

namespace Kit {

const char* EndPoint::GetStateName(int state) {
  static const char* const kNames[] = {"NotConnected", "Connecting", "Connected", "Disconnecting", "Faulty"};
  return state >= 0 && state <= kFaulty ? kNames[state] : "Unknown";
}

EndPoint::EndPoint(Transport* transport, const StationURL& url) : m_transport(transport), m_url(url) {}

EndPoint::~EndPoint() = default;

EndPoint* EndPoint::AcquireReference() { return m_transport->AcquireEndPoint(this); }

void EndPoint::SetFlag() {
  m_flag = 1;
  m_transport->OnEndPointFlag(this, true);
}

void EndPoint::ClearFlag() {
  m_flag = 0;
  m_transport->OnEndPointFlag(this, false);
}

Result EndPoint::SetEventHandler(EndPointEventHandler* handler) {
  if (m_handler != nullptr) return Result(kHandlerAlreadySet);
  m_handler = handler;
  return Result(Result::kSuccess);
}

TraceLog* EndPoint::GetTraceLog() { return TraceLog::GetInstance(); }

bool EndPoint::SetOption(uint32_t id, uint32_t value) {
  (void)id;
  (void)value;
  return false;
}

bool EndPoint::GetOption(uint32_t id, uint32_t& value) const {
  (void)id;
  (void)value;
  return false;
}

Result EndPoint::Connect(const Buffer* data, const StationURL* url, EndPointCallback callback, uint64_t context,
                         uint32_t timeoutMs) {
  return m_transport->ConnectEndPoint(this, data, url, callback, context, timeoutMs);
}

Result EndPoint::Disconnect(EndPointCallback callback, uint64_t context, uint32_t timeoutMs) {
  (void)timeoutMs;  // the resend limit bounds a disconnection
  return m_transport->DisconnectEndPoint(this, callback, context);
}

Result EndPoint::Send(const Buffer& message, uint32_t options) {
  return m_transport->SendOnEndPoint(this, message, options);
}

void EndPoint::SignalEvent(uint32_t code) {
  if (m_handler == nullptr) return;
  m_handler->OnEndPointEvent(this, code);
  m_handler->OnEndPointEvent(this);
}

void EndPoint::Trace(uint32_t flags) const {
  TraceLog::Trace(flags, "EndPoint %u %s %s far station 0x%x", m_connectionID, m_url.GetURL(),
                  GetStateName(GetState()), m_farStation);
}

}  // namespace Kit
