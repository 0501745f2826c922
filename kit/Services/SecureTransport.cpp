#include "kit/Services/SecureTransport.h"

#include <algorithm>

#include "kit/Core/Callback.h"
#include "kit/Core/Platform.h"
#include "kit/Core/Scheduler.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/KerberosEncryption.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/SecureConnectionClient.h"

namespace Kit {

// --- the transport

SecureTransport::SecureTransport(RUDPTransport* inner, AuthenticationClient* authentication,
                                 SecureConnectionClient* secure)
    : inner_(inner), authentication_(authentication), secure_(secure) {}

SecureTransport::~SecureTransport() {
  delete secure_;
  delete authentication_;
}

uint32_t SecureTransport::GetPrincipalID() const {
  if (authentication_ != nullptr && authentication_->GetPrincipalID() != 0) return authentication_->GetPrincipalID();
  return credentials_ != nullptr ? credentials_->GetPrincipalID() : 0;
}

bool SecureTransport::SeenBefore(uint32_t principal, uint32_t connection, uint32_t check) {
  for (const Seen& s : seen_) {
    if (s.principal == principal && s.connection == connection && s.check == check) return true;
  }
  seen_.push_back(Seen{principal, connection, check});
  if (seen_.size() > Secure::kRememberedRequests) seen_.pop_front();
  return false;
}

bool SecureTransport::CheckConnectionRequest(void* context, EndPoint* endPoint, const Buffer& data, Buffer& reply) {
  auto* self = static_cast<SecureTransport*>(context);
  if (self == nullptr || endPoint == nullptr || data.GetSize() == 0) return false;
  auto refuse = [&] {
    Tickets::MakeConnectionReply(0, reply);
    return false;
  };
  AuthenticationClient* own = self->authentication_;
  if (own == nullptr || !own->GetEncryption().HasKey()) return refuse();
  Tickets::ConnectionRequest request;
  if (!Tickets::ReadConnectionRequest(data, own->GetEncryption(), &request)) return refuse();
  // The ticket names who may use it: a station that says it is another
  // principal holds a ticket that is not its own.
  if (request.principal != request.sourcePrincipal) return refuse();
  // A request recorded on the wire and sent again opens nothing.
  if (self->SeenBefore(request.sourcePrincipal, request.connection, request.check)) return refuse();
  endPoint->SetPrincipalID(request.sourcePrincipal);
  reply.Clear();
  return Tickets::MakeConnectionReply(Tickets::CheckAnswer(request.check), reply);
}

bool SecureTransport::ProcessPacket(PacketIn* packet) {
  (void)packet;
  return false;
}

bool SecureTransport::IsURLOfScheme(const StationURL& url) const { return Transport::IsURLOfScheme(url); }

EndPoint* SecureTransport::CreateEndPoint(const StationURL& url) { return CreateSecureEndPoint(url); }

EndPoint* SecureTransport::AcquireEndPointByConnectionID(uint32_t id) {
  (void)id;
  return nullptr;
}

EndPoint* SecureTransport::FindEndPointByUserData(uint64_t data) {
  return inner_ != nullptr ? inner_->FindEndPointByUserData(data) : nullptr;
}

EndPoint* SecureTransport::FindEndPointByConnectionID(uint32_t id) {
  return inner_ != nullptr ? inner_->FindEndPointByConnectionID(id) : nullptr;
}

void SecureTransport::ReleaseEndPoint(EndPoint* endPoint) { delete endPoint; }

void SecureTransport::Reserved1() {
  if (inner_ != nullptr) inner_->Reserved1();
}

void SecureTransport::Reserved2() {
  if (inner_ != nullptr) inner_->Reserved2();
}

Result SecureTransport::SendTo(const StationURL& url, const Buffer& data) {
  (void)url;
  (void)data;
  return Unsupported();
}

bool SecureTransport::IsStreamTypeValid(uint32_t type) const {
  (void)type;
  return false;
}

Result SecureTransport::SetOption(uint32_t id, uint32_t value) {
  (void)id;
  (void)value;
  return Result(Secure::kNotSupported);
}

Result SecureTransport::GetOption(uint32_t id, uint32_t& value) const {
  (void)id;
  (void)value;
  return Result(Secure::kNotSupported);
}

uint32_t SecureTransport::GetLocalURLCount() {
  return credentials_ != nullptr && credentials_->GetConnectionID() != 0 && credentials_->GetPrincipalID() != 0 ? 1 : 0;
}

StationURL* SecureTransport::GetLocalURL(uint32_t index) {
  (void)index;
  if (credentials_ == nullptr) return MakeURL(0, 0);
  return MakeURL(credentials_->GetConnectionID(), credentials_->GetPrincipalID());
}

Result SecureTransport::ConnectEndPoint(EndPoint* endPoint, const Buffer* data, const StationURL* url,
                                        EndPointCallback callback, uint64_t context, uint32_t timeoutMs) {
  if (endPoint == nullptr || endPoint->GetTransport() != this) return Result(Result::kFailure);
  return static_cast<SecureEndPoint*>(endPoint)->Connect(data, url, callback, context, timeoutMs);
}

Result SecureTransport::DisconnectEndPoint(EndPoint* endPoint, EndPointCallback callback, uint64_t context) {
  if (endPoint == nullptr || endPoint->GetTransport() != this) return Result(Result::kFailure);
  return static_cast<SecureEndPoint*>(endPoint)->Disconnect(callback, context);
}

Result SecureTransport::SendOnEndPoint(EndPoint* endPoint, const Buffer& message, uint32_t options) {
  if (endPoint == nullptr || endPoint->GetTransport() != this) return Result(Result::kFailure);
  return static_cast<SecureEndPoint*>(endPoint)->Send(message, options);
}

SecureEndPoint* SecureTransport::CreateSecureEndPoint(const StationURL& url) {
  if (!IsURLOfScheme(url)) return nullptr;
  return new SecureEndPoint(this, url);
}

StationURL* SecureTransport::MakeURL(uint32_t connectionId, uint32_t principalId) {
  auto* url = new StationURL("rudps:/");
  url->SetConnectionID(connectionId);
  url->SetPrincipalID(principalId);
  return url;
}

Result SecureTransport::Unsupported() { return Result(Secure::kNotSupported); }

// --- the end point

SecureEndPoint::SecureEndPoint(SecureTransport* transport, const StationURL& url) : EndPoint(transport, url) {}

SecureEndPoint::~SecureEndPoint() {
  ScopedSchedulerLock hold;
  if (job_ != nullptr) {
    job_->Abandon();
    job_->ReleaseRef();
    job_ = nullptr;
  }
  if (inner_ != nullptr) Detach();
}

SecureTransport* SecureEndPoint::GetSecureTransport() const { return static_cast<SecureTransport*>(GetTransport()); }

Result SecureEndPoint::Connect(const Buffer* data, const StationURL* url, EndPointCallback callback, uint64_t context,
                               uint32_t timeoutMs) {
  (void)data;
  (void)url;
  Scheduler* scheduler = Scheduler::GetInstance();
  if (scheduler == nullptr) return Result(Result::kFailure);
  JobConnectSecureEndPoint* job = nullptr;
  {
    ScopedSchedulerLock hold;
    // One connection at a time.
    if (job_ != nullptr || inner_ != nullptr) return Result(Result::kFailure);
    connectCallback_ = callback;
    connectContext_ = context;
    job = new JobConnectSecureEndPoint(this, GetURL(), timeoutMs);
    job_ = job;  // the reference new gave
    scheduler->Queue(job);
  }
  if (callback != nullptr) return Result(Result::kSuccess);
  // On the scheduler (the connection manager's connect job, which polls
  // the state) there is no waiting: the end point is Connecting meanwhile.
  if (scheduler->GetLock().IsOwnedByCurrentThread()) return Result(Result::kSuccess);
  job->AcquireRef();
  const bool done = job->Wait(timeoutMs != 0 ? timeoutMs : Network::GetConnectionTimeout());
  const Result result = done ? job->GetResult() : Result(Secure::kTimedOut);
  job->ReleaseRef();
  return result;
}

void SecureEndPoint::OnConnectJobEnded(JobConnectSecureEndPoint* job) {
  if (job != job_) return;
  EndPointCallback callback = connectCallback_;
  const uint64_t context = connectContext_;
  connectCallback_ = nullptr;
  job_ = nullptr;
  const Result result = job->GetResult();
  job->ReleaseRef();  // the scheduler still holds the job while it runs
  if (callback != nullptr) callback(this, context, result);
}

Result SecureEndPoint::Disconnect(EndPointCallback callback, uint64_t context, uint32_t timeoutMs) {
  (void)timeoutMs;
  ScopedSchedulerLock hold;
  if (inner_ == nullptr) {
    // Nothing is connected: the disconnection is done.
    if (callback != nullptr) callback(this, context, Result(Result::kSuccess));
    return Result(Result::kSuccess);
  }
  if (callback == nullptr) {
    const Result result = inner_->Disconnect();
    Detach();
    return result;
  }
  disconnectCallback_ = callback;
  disconnectContext_ = context;
  const Result result = inner_->Disconnect(&SecureEndPoint::OnInnerDisconnected, reinterpret_cast<uint64_t>(this));
  if (!result.IsSuccess()) {
    disconnectCallback_ = nullptr;
    Detach();
  }
  return result;
}

void SecureEndPoint::OnInnerDisconnected(EndPoint* inner, uint64_t context, const Result& result) {
  (void)inner;
  ScopedSchedulerLock hold;
  auto* self = reinterpret_cast<SecureEndPoint*>(context);
  self->Detach();
  EndPointCallback callback = self->disconnectCallback_;
  self->disconnectCallback_ = nullptr;
  if (callback != nullptr) callback(self, self->disconnectContext_, result);
}

Result SecureEndPoint::SetEventHandler(EndPointEventHandler* handler) {
  const Result result = EndPoint::SetEventHandler(handler);
  if (result.IsSuccess() && inner_ != nullptr) inner_->SetEventHandler(handler);
  return result;
}

Result SecureEndPoint::Send(const Buffer& message, uint32_t options) {
  if (inner_ == nullptr) return Result(Result::kFailure);
  return inner_->Send(message, options);
}

int SecureEndPoint::GetState() const {
  if (inner_ != nullptr) return inner_->GetState();
  return job_ != nullptr ? kConnecting : kNotConnected;
}

bool SecureEndPoint::SetOption(uint32_t id, uint32_t value) { return inner_ != nullptr && inner_->SetOption(id, value); }

bool SecureEndPoint::GetOption(uint32_t id, uint32_t& value) const {
  return inner_ != nullptr && inner_->GetOption(id, value);
}

uint32_t SecureEndPoint::GetRoundTripTime() const { return inner_ != nullptr ? inner_->GetRoundTripTime() : 0; }

uint32_t SecureEndPoint::GetRoundTripDeviation() const {
  return inner_ != nullptr ? inner_->GetRoundTripDeviation() : 0;
}

void SecureEndPoint::SetInnerEndPoint(EndPoint* inner) {
  inner_ = inner;
  if (inner == nullptr) return;
  inner->SetUserData(reinterpret_cast<uint64_t>(this));
  if (GetEventHandler() != nullptr) inner->SetEventHandler(GetEventHandler());
}

void SecureEndPoint::Detach() {
  SetConnectionID(0);
  SetPrincipalID(0);
  if (inner_ == nullptr) return;
  // The inner end point's connection ID is its transport's connection
  // number: only the principal is ours to clear.
  inner_->SetPrincipalID(0);
  inner_->SetUserData(0);
  EndPoint* inner = inner_;
  inner_ = nullptr;
  inner->GetTransport()->ReleaseEndPoint(inner);
}

// --- the connect job

namespace {

// Lets go of a reference on the scheduler's next pass: a job whose last
// reference a completion callback holds must not be destroyed inside that
// callback, since the call context running it is the job's own member.
class ReleaseLater : public Job {
 public:
  explicit ReleaseLater(RefCountedObject* object) : Job("ReleaseLater"), object_(object) {}
  ~ReleaseLater() override { object_->ReleaseRef(); }
  void Execute() override {}

 private:
  RefCountedObject* object_;
};

void Release(JobConnectSecureEndPoint* job) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (job->GetState() != Job::kComplete || scheduler == nullptr) {
    job->ReleaseRef();  // the scheduler holds it while it is queued or runs
    return;
  }
  auto* later = new ReleaseLater(job);
  scheduler->Queue(later);
  later->ReleaseRef();
}

// Makes the job ready again when a call it waits for ends; holds a
// reference on the job until then, so that the call's places inside the
// job stay valid for as long as the call can write them.
class WakeJob : public CallbackRoot {
 public:
  using Hook = void (*)(JobConnectSecureEndPoint* job);
  WakeJob(JobConnectSecureEndPoint* job, Hook hook) : job_(job), hook_(hook) { job_->AcquireRef(); }
  ~WakeJob() override {
    if (job_ != nullptr) job_->ReleaseRef();
  }
  void Call() override {
    JobConnectSecureEndPoint* job = job_;
    if (job == nullptr) return;
    job_ = nullptr;
    {
      ScopedSchedulerLock hold;
      if (hook_ != nullptr) hook_(job);
      if (job->GetState() == Job::kSuspended) {
        job->SetState(Job::kReady);
        if (Scheduler* scheduler = Scheduler::GetInstance()) scheduler->Queue(job);
      }
      Release(job);
    }
  }

 private:
  JobConnectSecureEndPoint* job_;
  Hook hook_;
};

uint32_t MsUntil(const Time& deadline) {
  const int64_t left = deadline.GetValue() - Time::GetTime().GetValue();
  return left <= 0 ? 1 : static_cast<uint32_t>(std::min<int64_t>(left, 0x7FFFFFFF));
}

}  // namespace

JobConnectSecureEndPoint::JobConnectSecureEndPoint(SecureEndPoint* endPoint, const StationURL& target,
                                                   uint32_t timeoutMs)
    : Job("JobConnectSecureEndPoint"), endPoint_(endPoint), transport_(endPoint->GetSecureTransport()),
      target_(target) {
  deadline_ = Time::GetTime() + (timeoutMs != 0 ? timeoutMs : Network::GetConnectionTimeout());
}

JobConnectSecureEndPoint::~JobConnectSecureEndPoint() {
  ScopedSchedulerLock hold;
  if (ticket_ != nullptr && transport_->GetAuthenticationClient() != nullptr)
    transport_->GetAuthenticationClient()->GetTicketManager().ReleaseTicket(ticket_);
  // A connection made after the job gave up is not kept.
  if (inner_ != nullptr) {
    inner_->Disconnect();
    inner_->GetTransport()->ReleaseEndPoint(inner_);
  }
}

const char* JobConnectSecureEndPoint::GetStepName(int32_t step) {
  static const char* const kNames[] = {"StStartJob",       "StRequestConnectionData", "StCheckConnectionData",
                                       "StPerformConnect", "StProcessConnectResult",  "StCompleted"};
  return step >= 0 && step <= kCompleted ? kNames[step] : "Unknown";
}

void JobConnectSecureEndPoint::Abandon() { endPoint_ = nullptr; }

void JobConnectSecureEndPoint::Execute() {
  while (GetState() == kRunning) {
    if (endPoint_ == nullptr && step_ != kCompleted) {
      Complete(Result::kFailure);
      break;
    }
    switch (step_) {
      case kStartJob: StartJob(); break;
      case kCheckConnectionData: CheckConnectionData(); break;
      case kRequestConnectionData: RequestConnectionData(); break;
      case kPerformConnect: PerformConnect(); break;
      case kProcessConnectResult: ProcessConnectResult(); break;
      default: Complete(result_.GetCode()); break;
    }
  }
  Finished();
}

void JobConnectSecureEndPoint::CheckSuspended() {
  // Calls that never end (a server that does not answer) do not hold the
  // connect beyond its time-out.
  if (Time::GetTime() < deadline_) return;
  Complete(Secure::kTimedOut);
  Finished();
}

void JobConnectSecureEndPoint::Finished() {
  if (GetState() != kComplete || completionCalled_) return;
  completionCalled_ = true;
  if (endPoint_ != nullptr) endPoint_->OnConnectJobEnded(this);
}

void JobConnectSecureEndPoint::Complete(uint32_t result) {
  result_ = Result(result);
  step_ = kCompleted;
  SetState(kComplete);
}

void JobConnectSecureEndPoint::Suspend() { SetState(kSuspended); }

void JobConnectSecureEndPoint::StartJob() {
  targetPrincipal_ = target_.GetPrincipalID();
  targetConnection_ = target_.GetConnectionID();
  if (target_.HasKey("address") && target_.HasKey("port") && target_.HasKey("sid")) {
    StationURL place("rudp:/");
    place.SetAddress(target_.GetAddress().CStr());
    place.SetPort(target_.GetPort());
    place.SetStreamID(target_.GetStreamID());
    ConnectionData candidate;
    candidate.url = String(place.GetURL());
    candidate.connectionId = targetConnection_;
    candidates_.push_back(candidate);
  }
  if (targetPrincipal_ == 0 && targetConnection_ == 0) {
    Complete(Secure::kNoTarget);
    return;
  }
  step_ = kCheckConnectionData;
}

void JobConnectSecureEndPoint::CheckConnectionData() {
  step_ = targetPrincipal_ != 0 && !candidates_.empty() && ticket_ != nullptr ? kPerformConnect
                                                                             : kRequestConnectionData;
}

void JobConnectSecureEndPoint::RequestConnectionData() {
  AuthenticationClient* authentication = transport_->GetAuthenticationClient();
  SecureConnectionClient* secure = transport_->GetSecureConnectionClient();
  bool started = true;
  if (targetPrincipal_ != 0 && ticket_ == nullptr && !ticketCallUsed_) {
    ticketCallUsed_ = true;
    ticketCall_.AddCompletionCallback(new WakeJob(this, nullptr));
    started = authentication != nullptr &&
              authentication->GetTicketManager().AcquireTicket(&ticketCall_, transport_->GetPrincipalID(),
                                                               targetPrincipal_, &ticket_);
  }
  if (started && candidates_.empty() && !dataCallUsed_) {
    dataCallUsed_ = true;
    dataCall_.AddCompletionCallback(new WakeJob(this, nullptr));
    started = secure != nullptr &&
              secure->RequestConnectionData(&dataCall_, targetConnection_, targetPrincipal_, &candidates_);
  }
  if (!started) {
    Complete(Secure::kCannotStart);
    return;
  }
  if (ticketCall_.GetState() == CallContext::kCallInProgress || dataCall_.GetState() == CallContext::kCallInProgress) {
    step_ = kCheckConnectionData;
    Suspend();
    return;
  }
  // Both ended: on with what they gave, or no way to connect.
  if (targetPrincipal_ != 0 && !candidates_.empty() && ticket_ != nullptr) {
    step_ = kPerformConnect;
    return;
  }
  Complete(Secure::kCannotStart);
}

void JobConnectSecureEndPoint::PerformConnect() {
  if (candidates_.empty()) {
    Complete(Secure::kNoTarget);
    return;
  }
  step_ = kProcessConnectResult;
  Credentials* credentials = transport_->GetCredentials();
  Platform::RandomBytes(&check_, sizeof check_);
  request_.Clear();
  reply_.Clear();
  std::vector<StationURL> urls;
  for (const ConnectionData& c : candidates_) {
    StationURL url(c.url.CStr());
    url.SetConnectionID(c.connectionId);
    urls.push_back(url);
  }
  auto* manager = dynamic_cast<ConnectionManager*>(
      transport_->GetInnerTransport() != nullptr ? transport_->GetInnerTransport()->GetEventHandler() : nullptr);
  if (manager == nullptr ||
      !Tickets::MakeConnectionRequest(ticket_->GetData(), ticket_->GetSessionKey(), transport_->GetPrincipalID(),
                                      credentials != nullptr ? credentials->GetConnectionID() : 0, check_, request_)) {
    result_ = Result(Secure::kCannotStart);
    return;
  }
  connectCall_.AddCompletionCallback(new WakeJob(this, &JobConnectSecureEndPoint::OnConnectEnded));
  if (!manager->Connect(&connectCall_, &request_, &reply_, urls, &inner_, MsUntil(deadline_))) {
    result_ = Result(Secure::kCannotStart);
    return;
  }
  if (connectCall_.GetState() == CallContext::kCallInProgress) Suspend();
}

void JobConnectSecureEndPoint::OnConnectEnded(JobConnectSecureEndPoint* job) {
  if (job->connectCall_.GetState() != CallContext::kCallSuccess || job->inner_ == nullptr)
    job->result_ = Result(Secure::kNotSupported);
}

void JobConnectSecureEndPoint::ProcessConnectResult() {
  if (result_.IsSuccess()) {
    uint32_t answer = 0;
    if (!Tickets::ReadConnectionReply(reply_, &answer) || answer != Tickets::CheckAnswer(check_))
      result_ = Result(Secure::kBadReply);
  }
  if (result_.IsSuccess() && inner_ != nullptr && endPoint_ != nullptr) {
    // Adopted only once the reply answered the check: a connection whose
    // far side could not open the ticket is never used.
    EndPoint* inner = inner_;
    inner_ = nullptr;
    endPoint_->SetInnerEndPoint(inner);
    inner->SetPrincipalID(targetPrincipal_);
    endPoint_->SetPrincipalID(targetPrincipal_);
    endPoint_->SetConnectionID(inner->GetConnectionID());
  } else if (inner_ != nullptr) {
    inner_->Disconnect();
    inner_->GetTransport()->ReleaseEndPoint(inner_);
    inner_ = nullptr;
  }
  Complete(result_.GetCode());
}

}  // namespace Kit
