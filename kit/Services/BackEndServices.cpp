#include "kit/Services/BackEndServices.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Plugins/Transport.h"
#include "kit/Product/RemoteLogDeviceServer.h"
#include "kit/Services/AuthenticationClient.h"
#include "kit/Services/Credentials.h"
#include "kit/Services/SecureConnectionClient.h"
#include "kit/Services/SecureTransport.h"
#include "kit/Services/ServiceTransport.h"

namespace Kit {
namespace {

CallContext* FindCall(uint32_t id) {
  CallContextRegister* reg = CallContextRegister::GetInstance();
  return reg != nullptr ? reg->Find(id) : nullptr;
}

}  // namespace

// --- BackEndServices

bool BackEndServices::IsRunning(Job* job) { return job != nullptr && job->GetState() != Job::kComplete; }

void BackEndServices::Keep(Job*& slot, Job* job) {
  if (job != nullptr) job->AcquireRef();
  if (slot != nullptr) slot->ReleaseRef();
  slot = job;
}

BackEndServices::BackEndServices(TransportFactory factory)
    : localPort_(Network::GetKitPort()), notifications_(nullptr), factory_(factory) {
  Core::Acquire();
  Network::AcquireInstance();
}

BackEndServices::~BackEndServices() {
  // The jobs refer to this object: a login in progress ends first.
  if (IsRunning(loginJob_)) loginJob_->Wait(Job::kInfinite);
  // A context that never started has nothing to wait for.
  if (internalCall_.GetState() == CallContext::kCallInProgress) internalCall_.Wait(CallContext::kInfinite);
  if (credentials_ != nullptr) LogoutAndWait(credentials_);
  if (IsRunning(logoutJob_)) logoutJob_->Wait(Job::kInfinite);
  DeleteRemoteLogDevice();
  Keep(loginJob_, nullptr);
  Keep(logoutJob_, nullptr);
  Network::ReleaseInstance();
  Core::Release();
}

void BackEndServices::SetAccessKey(const String& key) { ServiceTransport::s_accessKey = key; }

bool BackEndServices::Login(CallContext* context, Result* outcome, const char* name, const char* password,
                            const char* address, uint16_t port, Credentials** credentials, String* extraText) {
  return Login(context, outcome, name, password, address, port, credentials, extraText, nullptr);
}

bool BackEndServices::Login(CallContext* context, Result* outcome, const char* name, const char* password,
                            const char* address, uint16_t port, Credentials** credentials, String* extraText,
                            const Buffer* extraLoginData) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (context == nullptr || scheduler == nullptr) return false;
  ScopedSchedulerLock hold;
  // One login at a time, whichever context it reports to, and none while
  // a logout takes the session down: either would work on a session that
  // another job is building or tearing down.
  if (IsRunning(loginJob_) || IsRunning(logoutJob_) || context->GetState() == CallContext::kCallInProgress ||
      !context->RegisterCall())
    return false;
  if (credentials_ == nullptr) {
    CreateServiceTransport();
    UpdateRemoteLogDevice();
  }
  auto* job = new JobBackEndServicesLogin(context->GetCallId(), this, name, password, address, port, credentials,
                                          outcome, extraText, extraLoginData);
  const bool queued = scheduler->Queue(job);
  Keep(loginJob_, job);
  job->ReleaseRef();
  return queued;
}

bool BackEndServices::Logout(CallContext* context, Credentials* credentials) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (context == nullptr || scheduler == nullptr) return false;
  ScopedSchedulerLock hold;
  // One logout at a time: a second one would take down the same session
  // again.
  if (IsRunning(logoutJob_) || context->GetState() == CallContext::kCallInProgress || !context->RegisterCall())
    return false;
  if (credentials_ == nullptr || credentials == nullptr) {
    if (!context->Start()) return false;
    context->SetState(CallContext::kCallSuccess, Result(Result::kSuccess));
    return true;
  }
  // Credentials of an earlier session are gone already: nothing of them is
  // touched, and the session up now stays.
  if (credentials != credentials_) {
    if (!context->Start()) return false;
    context->SetState(CallContext::kCallFailure, Result(BackEnd::kInvalidArgument));
    return true;
  }
  // A logout while the login runs waits for it to end (its outcome stands),
  // then takes down what it built.
  auto* job = new JobBackEndServicesLogout(context->GetCallId(), this, credentials);
  const bool queued = scheduler->Queue(job);
  Keep(logoutJob_, job);
  job->ReleaseRef();
  return queued;
}

bool BackEndServices::LogoutAndWait(Credentials* credentials) {
  if (!internalCall_.Reset()) return false;
  if (!Logout(&internalCall_, credentials)) return false;
  internalCall_.Wait(CallContext::kInfinite);
  return true;
}

void BackEndServices::CleanUpFailedLogin() {
  if (!internalCall_.Reset()) return;
  if (credentials_ != nullptr) Logout(&internalCall_, credentials_);
}

bool BackEndServices::IsConnected() {
  ScopedSchedulerLock hold;
  AuthenticationClient* authentication = GetAuthenticationClient();
  SecureConnectionClient* secure = GetSecureConnectionClient();
  return authentication != nullptr && secure != nullptr && authentication->IsConnected() && secure->IsConnected();
}

ServiceTransport* BackEndServices::GetServiceTransport() const {
  return credentials_ != nullptr ? credentials_->GetServiceTransport() : nullptr;
}

SecureTransport* BackEndServices::GetSecureTransport() const {
  ServiceTransport* transport = GetServiceTransport();
  return transport != nullptr ? transport->GetSecureTransport() : nullptr;
}

AuthenticationClient* BackEndServices::GetAuthenticationClient() const {
  SecureTransport* secure = GetSecureTransport();
  return secure != nullptr ? secure->GetAuthenticationClient() : nullptr;
}

SecureConnectionClient* BackEndServices::GetSecureConnectionClient() const {
  SecureTransport* secure = GetSecureTransport();
  return secure != nullptr ? secure->GetSecureConnectionClient() : nullptr;
}

void BackEndServices::CreateServiceTransport() {
  ServiceTransport* transport = factory_ != nullptr ? factory_(this) : new ClientServiceTransport();
  // A start that fails shows in the connects of the login, which then fail.
  transport->Start(localPort_, streamOption_, startFlags_);
  auto* secure =
      new SecureTransport(transport->GetRUDPTransport(), new AuthenticationClient(), new SecureConnectionClient());
  transport->SetSecureTransport(secure, &SecureTransport::CheckConnectionRequest);
  credentials_ = new Credentials(0, transport);
}

void BackEndServices::EnableRemoteLogDevice() {
  remoteLogEnabled_ = true;
  UpdateRemoteLogDevice();
}

void BackEndServices::DisableRemoteLogDevice() {
  remoteLogEnabled_ = false;
  UpdateRemoteLogDevice();
}

bool BackEndServices::UpdateRemoteLogDevice() {
  ServiceTransport* transport = GetServiceTransport();
  if (remoteLogEnabled_ && remoteLog_ == nullptr && transport != nullptr)
    remoteLog_ = new RemoteLogDeviceServer(transport->GetRequestBroker());
  else if (!remoteLogEnabled_)
    DeleteRemoteLogDevice();
  return remoteLogEnabled_;
}

void BackEndServices::DeleteRemoteLogDevice() {
  delete remoteLog_;
  remoteLog_ = nullptr;
}

bool BackEndServices::RegisterNotificationProtocol() {
  ServiceTransport* transport = GetServiceTransport();
  if (transport == nullptr || notificationRegistered_) return notificationRegistered_;
  notificationRegistered_ =
      transport->GetRequestBroker()->RegisterProtocol(&notifications_, Notification::kProtocolId);
  return notificationRegistered_;
}

void BackEndServices::UnregisterNotificationProtocol() {
  if (!notificationRegistered_) return;
  if (ServiceTransport* transport = GetServiceTransport()) transport->GetRequestBroker()->UnregisterProtocol(&notifications_);
  notificationRegistered_ = false;
}

// --- the login job

JobBackEndServicesLogin::JobBackEndServicesLogin(uint32_t callerId, BackEndServices* services, const char* name,
                                                 const char* password, const char* address, uint16_t port,
                                                 Credentials** credentialsOut, Result* outcome, String* extraText,
                                                 const Buffer* extraLoginData)
    : StepSequenceJob("JobBackEndServicesLogin", TraceLog::kStationJobs),
      callerId_(callerId),
      name_(name != nullptr ? name : ""),
      address_(address != nullptr ? address : ""),
      port_(port),
      credentialsOut_(credentialsOut),
      services_(services),
      outcome_(outcome),
      extraText_(extraText) {
  if (extraLoginData != nullptr) {
    hasExtra_ = true;
    extraLoginData_ = *extraLoginData;
  }
  if (password != nullptr && password[0] != '\0') {
    passwordSize_ = static_cast<uint32_t>(std::strlen(password));
    password_ = new char[passwordSize_ + 1];
    std::memcpy(password_, password, passwordSize_ + 1);
  }
  CallContext* caller = FindCall(callerId_);
  if (caller == nullptr || !caller->Start()) {
    Finish(BackEnd::kCannotStart);
    return;
  }
  SetStep(KIT_STEP(JobBackEndServicesLogin, ValidateArguments));
}

JobBackEndServicesLogin::~JobBackEndServicesLogin() {
  WipePassword();
  delete[] password_;
  // An end point still held here belongs to no credentials.
  Release(authEndPoint_);
  Release(secureEndPoint_);
  Release(specialEndPoint_);
}

void JobBackEndServicesLogin::WipePassword() {
  if (password_ != nullptr) PasswordKey::Wipe(password_, passwordSize_);
  passwordSize_ = 0;
}

void JobBackEndServicesLogin::Release(EndPoint*& endPoint) {
  if (endPoint != nullptr && endPoint->GetTransport() != nullptr) endPoint->GetTransport()->ReleaseEndPoint(endPoint);
  endPoint = nullptr;
}

bool JobBackEndServicesLogin::Connect(CallContext* call, const StationURL& url, EndPoint** out, const Step& next) {
  ServiceTransport* transport = services_->GetServiceTransport();
  if (transport == nullptr ||
      !transport->GetConnectionManager()->Connect(call, nullptr, nullptr, {url}, out, BackEnd::kConnectTimeoutMs))
    return false;
  AddCompletionCallback(call, next);
  return true;
}

void JobBackEndServicesLogin::Adopt(EndPoint* endPoint) {
  // The connecting side's end point has no handler yet: its messages and
  // events go to the service transport, which hands them to its broker.
  ServiceTransport* transport = services_->GetServiceTransport();
  if (endPoint != nullptr && transport != nullptr && endPoint->GetEventHandler() == nullptr)
    endPoint->SetEventHandler(transport);
}

void JobBackEndServicesLogin::ValidateArguments() {
  if (name_.GetLength() == 0 || password_ == nullptr) {
    Finish(BackEnd::kInvalidArgument);
    return;
  }
  SetStep(KIT_STEP(JobBackEndServicesLogin, ConnectToAuthenticationService));
}

void JobBackEndServicesLogin::ConnectToAuthenticationService() {
  // A login while one is up is refused before it touches the live
  // session's end points (see Finish).
  SecureTransport* secure = services_->GetSecureTransport();
  if (secure != nullptr && secure->GetCredentials() != nullptr) {
    Finish(BackEnd::kAlreadyLoggedIn);
    return;
  }
  char text[512];
  std::snprintf(text, sizeof text, "rudp:/address=%s;port=%d;stream=%d;sid=%d;type=%d", address_.CStr(),
                static_cast<int>(port_), static_cast<int>(BackEnd::kStreamType), static_cast<int>(BackEnd::kStreamId),
                static_cast<int>(BackEnd::kUrlType));
  if (!Connect(&authConnectCall_, StationURL(text), &authEndPoint_,
               KIT_STEP(JobBackEndServicesLogin, ProcessAuthConnectionResult)))
    Finish(BackEnd::kCannotStart);
}

void JobBackEndServicesLogin::ProcessAuthConnectionResult() {
  if (authConnectCall_.GetState() != CallContext::kCallSuccess) {
    Release(authEndPoint_);
    Finish(authConnectCall_.GetOutcome().GetCode());
    return;
  }
  Credentials* credentials = services_->GetCredentials();
  AuthenticationClient* authentication = services_->GetAuthenticationClient();
  Adopt(authEndPoint_);
  credentials->SetAuthenticationEndPoint(authEndPoint_);
  authEndPoint_ = nullptr;  // the credentials' now
  if (authentication == nullptr || !authentication->Bind(credentials)) {
    Finish(BackEnd::kCannotStart);
    return;
  }
  SetStep(KIT_STEP(JobBackEndServicesLogin, Authenticate));
}

void JobBackEndServicesLogin::Authenticate() {
  SecureTransport* secure = services_->GetSecureTransport();
  AuthenticationClient* authentication = services_->GetAuthenticationClient();
  if (secure == nullptr || secure->GetCredentials() != nullptr) {
    Finish(BackEnd::kAlreadyLoggedIn);
    return;
  }
  if (authentication == nullptr || !authentication->IsConnected()) {
    Finish(BackEnd::kNotConnected);
    return;
  }
  const bool started =
      authentication->Login(&loginCall_, &loginResult_, name_, password_, &connectionData_, &extraTextReceived_,
                            hasExtra_ ? &extraLoginData_ : nullptr);
  // The login job holds its own copy, wiped once the key is derived.
  WipePassword();
  if (!started) {
    Finish(BackEnd::kCannotStart);
    return;
  }
  AddCompletionCallback(&loginCall_, KIT_STEP(JobBackEndServicesLogin, ProcessAuthenticationResult));
}

void JobBackEndServicesLogin::ProcessAuthenticationResult() {
  if (loginCall_.GetState() != CallContext::kCallSuccess) {
    // A call that failed before the server answered (a lost connection)
    // may have left the login result as it was: the call's own outcome
    // then says what happened.
    const uint32_t code = !loginResult_.IsSuccess() && loginResult_.GetCode() != Result::kFailure
                              ? loginResult_.GetCode()
                              : loginCall_.GetOutcome().GetCode();
    Finish(Result(code).IsSuccess() ? Result::kFailure : code);
    return;
  }
  if (!loginResult_.IsSuccess()) {
    Finish(loginResult_.GetCode());
    return;
  }
  Credentials* credentials = services_->GetCredentials();
  credentials->SetPrincipalID(services_->GetAuthenticationClient()->GetPrincipalID());
  services_->GetSecureTransport()->SetCredentials(credentials);
  SetStep(KIT_STEP(JobBackEndServicesLogin, ConnectToSecureConnectionService));
}

void JobBackEndServicesLogin::ConnectToSecureConnectionService() {
  Credentials* credentials = services_->GetCredentials();
  if (credentials->GetPrincipalID() == SecureConnection::kServerPrincipal) {
    isSecureServer_ = true;
    credentials->SetConnectionID(SecureConnection::kServerConnectionId);
    SetStep(KIT_STEP(JobBackEndServicesLogin, CompleteLogin));
    return;
  }
  StationURL target;
  if (connectionData_.regularUrl.GetLength() != 0) {
    target.SetURL(connectionData_.regularUrl.CStr());
    // A given URL that names no principal is the secure server's: the
    // secure connect needs the principal to ask a ticket for.
    if (target.GetPrincipalID() == 0 && target.GetConnectionID() == 0) {
      target.SetPrincipalID(SecureConnection::kServerPrincipal);
      target.SetConnectionID(SecureConnection::kServerConnectionId);
    }
  } else {
    char text[512];
    std::snprintf(text, sizeof text, "rudps:/address=%s;port=%d;stream=%d;sid=%d;PID=%d;CID=1;type=%d",
                  address_.CStr(), static_cast<int>(port_) + 1, static_cast<int>(BackEnd::kStreamType),
                  static_cast<int>(BackEnd::kStreamId), static_cast<int>(SecureConnection::kServerPrincipal),
                  static_cast<int>(BackEnd::kUrlType));
    target.SetURL(text);
  }
  if (!Connect(&secureConnectCall_, target, &secureEndPoint_,
               KIT_STEP(JobBackEndServicesLogin, ProcessSecConnConnectionResult)))
    Finish(BackEnd::kCannotStart);
}

void JobBackEndServicesLogin::ProcessSecConnConnectionResult() {
  if (secureConnectCall_.GetState() != CallContext::kCallSuccess) {
    Release(secureEndPoint_);
    Finish(secureConnectCall_.GetOutcome().GetCode());
    return;
  }
  Credentials* credentials = services_->GetCredentials();
  Adopt(secureEndPoint_);
  credentials->SetSecureEndPoint(secureEndPoint_);
  secureEndPoint_ = nullptr;
  SecureConnectionClient* client = services_->GetSecureConnectionClient();
  if (client == nullptr || !client->Bind(credentials)) {
    Finish(BackEnd::kCannotStart);
    return;
  }
  SetStep(KIT_STEP(JobBackEndServicesLogin, ConnectToSpecialConnection));
}

void JobBackEndServicesLogin::ConnectToSpecialConnection() {
  if (connectionData_.specialUrl.GetLength() == 0) {
    SetStep(KIT_STEP(JobBackEndServicesLogin, RegisterURLs));
    return;
  }
  if (!Connect(&specialConnectCall_, StationURL(connectionData_.specialUrl.CStr()), &specialEndPoint_,
               KIT_STEP(JobBackEndServicesLogin, ProcessSpecialConnResult)))
    Finish(BackEnd::kCannotStart);
}

void JobBackEndServicesLogin::ProcessSpecialConnResult() {
  if (specialConnectCall_.GetState() != CallContext::kCallSuccess) {
    Release(specialEndPoint_);
    Finish(specialConnectCall_.GetOutcome().GetCode());
    return;
  }
  Credentials* credentials = services_->GetCredentials();
  Adopt(specialEndPoint_);
  credentials->SetSpecialEndPoint(specialEndPoint_);
  specialEndPoint_ = nullptr;
  credentials->SetSpecialProtocols(connectionData_.specialProtocols);
  SetStep(KIT_STEP(JobBackEndServicesLogin, RegisterURLs));
}

void JobBackEndServicesLogin::RegisterURLs() {
  SecureConnectionClient* client = services_->GetSecureConnectionClient();
  if (client == nullptr || !client->RegisterURLs(&registerCall_, &loginResult_, &publicUrl_)) {
    Finish(BackEnd::kCannotStart);
    return;
  }
  AddCompletionCallback(&registerCall_, KIT_STEP(JobBackEndServicesLogin, CompleteLogin));
}

void JobBackEndServicesLogin::CompleteLogin() {
  Credentials* credentials = services_->GetCredentials();
  if (!isSecureServer_) {
    if (registerCall_.GetState() != CallContext::kCallSuccess) {
      const uint32_t code = registerCall_.GetOutcome().GetCode();
      Finish(Result(code).IsSuccess() ? Result::kFailure : code);
      return;
    }
    if (!loginResult_.IsSuccess()) {
      Finish(loginResult_.GetCode());
      return;
    }
    StationURL url(publicUrl_.CStr());
    url.SetServiceID(credentials->GetConnectionID());
    // The station's public URL leads its list of local URLs, once.
    if (Network* network = Network::GetInstance()) network->GetRootTransport().PutLocalURLFirst(url);
  }
  credentialsReceived_ = credentials;
  services_->RegisterNotificationProtocol();
  Finish(Result::kSuccess);
}

void JobBackEndServicesLogin::Finish(uint32_t result) {
  WipePassword();
  SetStep(Step{});
  SetState(kComplete);
  const Result r(result);
  // A login refused because one is up leaves that one alone; any other
  // failure logs out what this login built.
  if (!r.IsSuccess() && result != BackEnd::kAlreadyLoggedIn) services_->CleanUpFailedLogin();
  // The caller's places are written only while its context lives: a
  // caller that gave up on the login may have let them go.
  if (CallContext* caller = FindCall(callerId_)) {
    if (outcome_ != nullptr) *outcome_ = r;
    if (extraText_ != nullptr) *extraText_ = extraTextReceived_;
    if (credentialsOut_ != nullptr && credentialsReceived_ != nullptr) *credentialsOut_ = credentialsReceived_;
    caller->SetState(r.IsSuccess() ? CallContext::kCallSuccess : CallContext::kCallFailure, r);
  }
}

// --- the logout job

JobBackEndServicesLogout::JobBackEndServicesLogout(uint32_t callerId, BackEndServices* services,
                                                   Credentials* credentials)
    : StepSequenceJob("JobBackEndServicesLogout", TraceLog::kStationJobs), callerId_(callerId), services_(services), credentials_(credentials) {
  CallContext* caller = FindCall(callerId_);
  if (caller == nullptr || !caller->Start()) {
    SetState(kComplete);
    return;
  }
  SetStep(KIT_STEP(JobBackEndServicesLogout, DisconnectFromAuthenticationService));
}

void JobBackEndServicesLogout::Failed() {
  failed_ = true;
  // The session is over either way: its transport still goes, so that
  // nothing of it outlives the logout.
  SetStep(KIT_STEP(JobBackEndServicesLogout, MarkCredentialsInvalid));
}

void JobBackEndServicesLogout::DisconnectFromAuthenticationService() {
  if (BackEndServices::IsRunning(services_->loginJob_)) {
    SetDelay(BackEnd::kTerminationPollMs);
    SetState(kWaiting);
    return;
  }
  AuthenticationClient* client = services_->GetAuthenticationClient();
  ServiceTransport* transport = credentials_->GetServiceTransport();
  if (client == nullptr || !client->IsConnected() || transport == nullptr) {
    SetStep(KIT_STEP(JobBackEndServicesLogout, DisconnectFromSpecialSecureConnection));
    return;
  }
  if (!transport->GetConnectionManager()->Disconnect(&disconnectCall_, credentials_->GetAuthenticationEndPoint())) {
    Failed();
    return;
  }
  AddCompletionCallback(&disconnectCall_, KIT_STEP(JobBackEndServicesLogout, ProcessAuthDisconnectionResult));
}

void JobBackEndServicesLogout::ProcessAuthDisconnectionResult() {
  if (disconnectCall_.GetState() != CallContext::kCallSuccess) {
    Failed();
    return;
  }
  credentials_->SetAuthenticationEndPoint(nullptr);
  if (AuthenticationClient* client = services_->GetAuthenticationClient()) client->ClearPrincipal();
  SetStep(KIT_STEP(JobBackEndServicesLogout, DisconnectFromSpecialSecureConnection));
}

void JobBackEndServicesLogout::DisconnectFromSpecialSecureConnection() {
  SecureConnectionClient* client = services_->GetSecureConnectionClient();
  ServiceTransport* transport = credentials_->GetServiceTransport();
  if (client == nullptr || !client->IsConnected() || transport == nullptr) {
    SetStep(KIT_STEP(JobBackEndServicesLogout, MarkCredentialsInvalid));
    return;
  }
  EndPoint* special = credentials_->GetSpecialEndPoint();
  if (special == nullptr || special == credentials_->GetSecureEndPoint()) {
    SetStep(KIT_STEP(JobBackEndServicesLogout, DisconnectFromSecureConnectionService));
    return;
  }
  if (!transport->GetConnectionManager()->Disconnect(&specialDisconnectCall_, special)) {
    Failed();
    return;
  }
  AddCompletionCallback(&specialDisconnectCall_,
                        KIT_STEP(JobBackEndServicesLogout, ProcessSpecialDisconnectionResult));
}

void JobBackEndServicesLogout::ProcessSpecialDisconnectionResult() {
  if (specialDisconnectCall_.GetState() != CallContext::kCallSuccess) {
    Failed();
    return;
  }
  credentials_->SetSpecialEndPoint(nullptr);
  SetStep(KIT_STEP(JobBackEndServicesLogout, DisconnectFromSecureConnectionService));
}

void JobBackEndServicesLogout::DisconnectFromSecureConnectionService() {
  SecureConnectionClient* client = services_->GetSecureConnectionClient();
  ServiceTransport* transport = credentials_->GetServiceTransport();
  if (client == nullptr || !client->IsConnected() || transport == nullptr) {
    SetStep(KIT_STEP(JobBackEndServicesLogout, MarkCredentialsInvalid));
    return;
  }
  disconnectCall_.Reset();
  if (!transport->GetConnectionManager()->Disconnect(&disconnectCall_, credentials_->GetSecureEndPoint())) {
    Failed();
    return;
  }
  AddCompletionCallback(&disconnectCall_, KIT_STEP(JobBackEndServicesLogout, ProcessSecConnDisconnectionResult));
}

void JobBackEndServicesLogout::ProcessSecConnDisconnectionResult() {
  if (disconnectCall_.GetState() != CallContext::kCallSuccess) {
    Failed();
    return;
  }
  if (SecureConnectionClient* client = services_->GetSecureConnectionClient()) client->Unbind();
  credentials_->SetSecureEndPoint(nullptr);
  services_->DisableRemoteLogDevice();
  SetStep(KIT_STEP(JobBackEndServicesLogout, UnregisterAllProtocols));
}

void JobBackEndServicesLogout::UnregisterAllProtocols() {
  services_->UnregisterNotificationProtocol();
  SetStep(KIT_STEP(JobBackEndServicesLogout, MarkCredentialsInvalid));
}

void JobBackEndServicesLogout::MarkCredentialsInvalid() {
  // The manager and the remote log server leave the broker before the
  // broker goes with the transport, whichever way the logout came here.
  services_->UnregisterNotificationProtocol();
  services_->DeleteRemoteLogDevice();
  transport_ = credentials_->TakeServiceTransport();
  SetStep(KIT_STEP(JobBackEndServicesLogout, TerminateServiceTransport));
}

void JobBackEndServicesLogout::TerminateServiceTransport() {
  if (transport_ != nullptr) transport_->Terminate();
  SetStep(KIT_STEP(JobBackEndServicesLogout, WaitForServiceTransportTermination));
}

void JobBackEndServicesLogout::WaitForServiceTransportTermination() {
  if (transport_ != nullptr && !transport_->IsTerminated()) {
    SetDelay(BackEnd::kTerminationPollMs);
    SetState(kWaiting);
    return;
  }
  delete transport_;
  transport_ = nullptr;
  SetStep(KIT_STEP(JobBackEndServicesLogout, ReleaseCredentials));
}

void JobBackEndServicesLogout::ReleaseCredentials() {
  // The service clients' references went with the transport: this is
  // normally the last.
  credentials_->ReleaseRef();
  credentials_ = nullptr;
  SetStep(failed_ ? KIT_STEP(JobBackEndServicesLogout, CompleteLogoutFailure)
                  : KIT_STEP(JobBackEndServicesLogout, CompleteLogout));
}

void JobBackEndServicesLogout::CompleteLogout() {
  services_->ForgetCredentials();
  SetStep(Step{});
  SetState(kComplete);
  if (CallContext* caller = FindCall(callerId_)) caller->SetState(CallContext::kCallSuccess, Result(Result::kSuccess));
}

void JobBackEndServicesLogout::CompleteLogoutFailure() {
  services_->ForgetCredentials();
  SetStep(Step{});
  SetState(kComplete);
  if (CallContext* caller = FindCall(callerId_))
    caller->SetState(CallContext::kCallFailure, Result(BackEnd::kLogoutFailed));
}

}  // namespace Kit
