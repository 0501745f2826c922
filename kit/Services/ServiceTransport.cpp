#include "kit/Services/ServiceTransport.h"

#include "kit/Core/RefCountedObject.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/Stream.h"
#include "kit/Services/SecureTransport.h"

namespace Kit {

String ServiceTransport::s_accessKey;

// Whether the transport a queued message job names still exists: the jobs
// hold a reference, the transport clears it (under the scheduler lock, as
// the jobs run) before it deletes the broker and the end points.
class ServiceTransport::Lifetime : public RefCountedObject {
 public:
  bool alive = true;
};

namespace {

// One received service message, processed by the broker on the scheduler;
// a postponed call waits its delay and runs again. Does nothing once its
// transport is gone.
class JobProcessServiceMessage : public Job {
 public:
  JobProcessServiceMessage(RefCountedObject* lifetime, const bool* alive, ProtocolRequestBroker* broker,
                           EndPoint* endPoint, const Buffer& packet)
      : Job("ProcessServiceMessage"), lifetime_(lifetime), alive_(alive), broker_(broker), endPoint_(endPoint),
        packet_(packet) {
    lifetime_->AcquireRef();
    if (endPoint_ != nullptr && endPoint_->AcquireReference() == nullptr) endPoint_ = nullptr;
  }
  ~JobProcessServiceMessage() override {
    ScopedSchedulerLock hold;
    if (*alive_ && endPoint_ != nullptr) endPoint_->GetTransport()->ReleaseEndPoint(endPoint_);
    lifetime_->ReleaseRef();
  }
  void Execute() override {
    if (!*alive_) return;
    broker_->ProcessMessage(operation_, endPoint_, packet_);
    if (!operation_.IsPostponed()) return;
    SetDelay(operation_.GetPostponeDelay());
    SetState(kWaiting);
  }

 private:
  RefCountedObject* lifetime_;
  const bool* alive_;
  ProtocolRequestBroker* broker_;
  EndPoint* endPoint_;
  Buffer packet_;
  CallProtocolMethodOperation operation_;
};

}  // namespace

ServiceTransport::ServiceTransport(uint8_t streamType)
    : network_(Network::AcquireInstance()), lifetime_(new Lifetime) {
  // Both sides seed the stream's checksum from the same access key.
  network_->GetChecksumSeeds().SetFromText(streamType, s_accessKey.CStr());
  rudp_ = new RUDPTransport(streamType);
  rudp_->SetOption(RUDPTransport::kOptionFaultTimeout, kFaultTimeoutMs);
  rudp_->SetOption(RUDPTransport::kOptionKeepAlive, kKeepAliveMs);
  broker_ = new ProtocolRequestBroker();
  manager_ = new ConnectionManager(static_cast<EndPointEventHandler*>(this));
  manager_->AddTransport(rudp_, true);
}

ServiceTransport::~ServiceTransport() {
  {
    ScopedSchedulerLock hold;
    lifetime_->alive = false;
  }
  lifetime_->ReleaseRef();
  delete secure_;
  // Connected peers hear of the end before the port closes.
  rudp_->Terminate();
  if (started_) network_->GetRootTransport().StopListen(localPort_);
  delete rudp_;
  delete manager_;
  delete broker_;
  Network::ReleaseInstance();
}

bool ServiceTransport::Start(uint16_t localPort, uint8_t streamOption, uint32_t flags) {
  if (started_) return false;
  (void)(flags & kStartManagerFlag);  // the manager has no start-up choice of its own here
  if (!rudp_->Initialize().IsSuccess()) return false;
  RootTransport& root = network_->GetRootTransport();
  auto open = [&](uint16_t port) {
    uint16_t chosen = 0;
    if (!root.StartListen(port, &chosen)) return false;
    if (!rudp_->Open(root, chosen, streamOption)) {
      root.StopListen(chosen);
      return false;
    }
    localPort_ = chosen;
    return true;
  };
  if (!open(localPort)) {
    if ((flags & kStartExactPort) != 0 || localPort == 0 || !open(0)) return false;
  }
  started_ = true;
  return true;
}

void ServiceTransport::Terminate() { manager_->Terminate(); }

bool ServiceTransport::IsTerminated() const { return manager_->GetState() == SystemComponent::kTerminated; }

void ServiceTransport::SetSecureTransport(SecureTransport* secure, ConnectionManager::ReplyingRequestCheck check) {
  if (secure_ != nullptr && secure_ != secure) delete secure_;
  secure_ = secure;
  if (secure == nullptr) return;
  manager_->AddTransport(secure, false);
  manager_->SetRequestCheck(check, secure);
}

void ServiceTransport::QueueMessage(EndPoint* endPoint, PacketIn* message) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr || message == nullptr) return;
  auto* job = new JobProcessServiceMessage(lifetime_, &lifetime_->alive, broker_, endPoint, message->GetPayload());
  scheduler->Queue(job);
  job->ReleaseRef();
}

// --- the station's form

void ClientServiceTransport::ProcessMessage(EndPoint* endPoint, PacketIn* message) { QueueMessage(endPoint, message); }

void ClientServiceTransport::OnEndPointEvent(EndPoint* endPoint, uint32_t code) {
  GetRequestBroker()->OnEndPointEvent(endPoint, code);
}

void ClientServiceTransport::OnEndPointEvent(EndPoint* endPoint) { GetRequestBroker()->OnEndPointEvent(endPoint); }

}  // namespace Kit
