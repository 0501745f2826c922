#include "kit/Plugins/ConnectionManager.h"

#include <cstring>

#include "kit/Core/Scheduler.h"
#include "kit/Plugins/Network.h"

namespace Kit {

ConnectionManager::ConnectionManager(EndPointEventHandler* protocol)
    : SystemComponent("ConnectionManager"), m_protocol(protocol) {}

ConnectionManager::ConnectionManager(Transport* serviceTransport) : SystemComponent("ConnectionManager") {
  AddTransport(serviceTransport, true);
}

ConnectionManager::~ConnectionManager() = default;

void ConnectionManager::AddTransport(Transport* transport, bool isDefault) {
  if (transport == nullptr) return;
  m_transports.push_back({transport, isDefault});
  transport->SetEventHandler(this);
}

Transport* ConnectionManager::FindTransport(const char* scheme) const {
  for (const Entry& e : m_transports) {
    if (scheme != nullptr && std::strcmp(e.transport->GetScheme(), scheme) == 0) return e.transport;
  }
  return nullptr;
}

bool ConnectionManager::CheckRequest(EndPoint* endPoint, const Buffer& data) {
  return m_check == nullptr || m_check(m_checkContext, endPoint, data);
}

bool ConnectionManager::CheckRequest(EndPoint* endPoint, const Buffer& data, Buffer& reply) {
  if (m_replyCheck != nullptr) return m_replyCheck(m_checkContext, endPoint, data, reply);
  return CheckRequest(endPoint, data);
}

bool ConnectionManager::OnConnectionRequest(EndPoint* endPoint, const Buffer& data, Buffer& reply) {
  if (!m_accept || GetState() == kTerminated || !CheckRequest(endPoint, data, reply)) return false;
  if (m_protocol != nullptr) endPoint->SetEventHandler(m_protocol);
  return true;
}

bool ConnectionManager::Connect(CallContext* context, const Buffer* data, Buffer* reply,
                                const std::vector<StationURL>& urls, EndPoint** out, uint32_t timeoutMs) {
  if (context == nullptr || !context->Start()) return false;
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) {
    context->SetState(CallContext::kCallFailure);
    return true;
  }
  context->RegisterCall();
  // The scheduler holds its own reference while the job is queued.
  auto* job = new JobConnectEndPoint(this, context, data, urls, out, timeoutMs, reply);
  scheduler->Queue(job);
  job->ReleaseRef();
  return true;
}

namespace {

struct DisconnectCall {
  static void Done(EndPoint*, uint64_t context, const Result& result) {
    auto* call = reinterpret_cast<CallContext*>(context);
    call->SetState(result.IsSuccess() ? CallContext::kCallSuccess : CallContext::kCallFailure, result);
    call->ReleaseRef();
  }
};

}  // namespace

bool ConnectionManager::Disconnect(CallContext* context, EndPoint* endPoint) {
  if (context == nullptr || endPoint == nullptr || !context->Start()) return false;
  context->AcquireRef();  // until the disconnection ends
  if (!endPoint->Disconnect(DisconnectCall::Done, reinterpret_cast<uint64_t>(context)).IsSuccess()) {
    context->SetState(CallContext::kCallFailure);
    context->ReleaseRef();
  }
  return true;
}

bool ConnectionManager::Terminate() {
  m_accept = false;
  // Walks the component's life cycle to its end.
  if (GetState() == kUninitialized && SetState(kInitializing)) SetState(kReady);
  if (GetState() == kReady) SetState(kTerminating);
  if (GetState() == kTerminating) SetState(kTerminated);
  return GetState() == kTerminated;
}

// --- connecting ------------------------------------------------------------------

JobConnectEndPoint::JobConnectEndPoint(ConnectionManager* manager, CallContext* context, const Buffer* data,
                                       const std::vector<StationURL>& urls, EndPoint** out, uint32_t timeoutMs,
                                       Buffer* reply)
    : StepSequenceJob("JobConnectEndPoint"), m_manager(manager), m_context(context),
      m_data(data == nullptr || data->GetSize() == 0 ? 1 : data->GetSize()), m_hasData(data != nullptr),
      m_urls(urls), m_out(out), m_reply(reply),
      // Each URL gets the kit's connection time-out unless told otherwise,
      // so that a peer that acknowledges but never replies cannot hold the
      // call forever.
      m_timeoutMs(timeoutMs != 0 ? timeoutMs : Network::GetConnectionTimeout()) {
  if (data != nullptr && data->GetSize() != 0) m_data.Write(data->GetData(), data->GetSize());
  m_context->AcquireRef();
  SetStep(KIT_STEP(JobConnectEndPoint, StartNext));
}

JobConnectEndPoint::~JobConnectEndPoint() {
  if (m_endPoint != nullptr) m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
  if (m_context->GetState() == CallContext::kCallInProgress) m_context->SetState(CallContext::kCallFailure);
  m_context->ReleaseRef();
}

void JobConnectEndPoint::StartNext() {
  while (m_next < m_urls.size()) {
    const StationURL& url = m_urls[m_next++];
    Transport* transport = nullptr;
    for (const char* scheme : {"rudp", "rudps"}) {
      Transport* t = m_manager->FindTransport(scheme);
      if (t != nullptr && t->IsURLOfScheme(url)) transport = t;
    }
    if (transport == nullptr) continue;
    m_endPoint = transport->CreateEndPoint(url);
    if (m_endPoint == nullptr) continue;
    if (m_endPoint->Connect(m_hasData ? &m_data : nullptr, nullptr, nullptr, 0, m_timeoutMs).IsSuccess()) {
      SetStep(KIT_STEP(JobConnectEndPoint, WaitConnected));
      SetDelay(kPollMs);
      SetState(kWaiting);
      return;
    }
    transport->ReleaseEndPoint(m_endPoint);
    m_endPoint = nullptr;
  }
  Finish(false);
}

void JobConnectEndPoint::WaitConnected() {
  if (m_endPoint->IsConnected()) {
    Finish(true);
    return;
  }
  if (m_endPoint->IsConnecting()) {
    SetDelay(kPollMs);
    SetState(kWaiting);
    return;
  }
  // This URL did not answer: the next one.
  m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
  m_endPoint = nullptr;
  SetStep(KIT_STEP(JobConnectEndPoint, StartNext));
}

void JobConnectEndPoint::Finish(bool success) {
  if (success) {
    if (m_reply != nullptr && !m_endPoint->GetConnectionReply(*m_reply)) m_reply->Clear();
    if (m_out != nullptr) *m_out = m_endPoint;  // the caller's reference now
    else m_endPoint->GetTransport()->ReleaseEndPoint(m_endPoint);
    m_endPoint = nullptr;
  }
  m_context->SetState(success ? CallContext::kCallSuccess : CallContext::kCallFailure);
  SetState(kComplete);
}

}  // namespace Kit
