#include "kit/Services/AuthenticationClient.h"

#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Log.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Scheduler.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/PasswordKey.h"
#include "kit/Services/AnyObjectAdapter.h"
#include "kit/Services/Data.h"
#include "kit/Services/ServiceCall.h"
#include "kit/Plugins/EndPoint.h"

namespace Kit {
namespace {

constexpr uint32_t Reply(uint32_t method) { return method | Protocol::kReplyMethodBit; }

template <class T>
T* As(ProtocolCallContext* context, uint32_t index) {
  return context != nullptr ? static_cast<T*>(context->GetOutParameter(index)) : nullptr;
}

bool ReadResult(Message& m, Result* out) {
  uint32_t code = 0;
  if (!m.ExtractUInt32(code)) return false;
  if (out) *out = Result(code);
  return true;
}

bool ReadU32(Message& m, uint32_t* out) {
  uint32_t v = 0;
  if (!m.ExtractUInt32(v)) return false;
  if (out) *out = v;
  return true;
}

bool ReadText(Message& m, String* out) {
  String s;
  if (!ServiceWire::ExtractText(m, s)) return false;
  if (out) *out = s;
  return true;
}

// Buffers from the server are capped before they are kept.
bool ReadBuffer(Message& m, Buffer* out) {
  Buffer b(1);
  if (!m.ExtractBuffer(b) || b.GetSize() > Tickets::kMaxTicketBytes) return false;
  if (out) *out = b;
  return true;
}

CallContext* FindCall(uint32_t id) {
  CallContextRegister* reg = CallContextRegister::GetInstance();
  return reg != nullptr ? reg->Find(id) : nullptr;
}

}  // namespace

// --- the protocol client

TicketGrantingProtocolClient::TicketGrantingProtocolClient() : ClientProtocol("TicketGrantingProtocolClient") {
  SetProtocolID(TicketGranting::kProtocolId);
}

using ServiceWire::SendCall;

bool TicketGrantingProtocolClient::CallLogin(ProtocolCallContext* context, const String& name, Result* result,
                                             uint32_t* principal, Buffer* loginData, SvcConnectionData* connection,
                                             String* extraText) {
  if (context == nullptr) return false;
  context->AddOutParameter(result);
  context->AddOutParameter(principal);
  context->AddOutParameter(loginData);
  context->AddOutParameter(connection);
  context->AddOutParameter(extraText);
  return SendCall(this, context, TicketGranting::kLogin, [&](Message& m) { return m.AddString(name); });
}

bool TicketGrantingProtocolClient::CallLoginEx(ProtocolCallContext* context, const String& name,
                                               const Buffer& extraLoginData, Result* result, uint32_t* principal,
                                               Buffer* loginData, SvcConnectionData* connection, String* extraText) {
  if (context == nullptr) return false;
  context->AddOutParameter(result);
  context->AddOutParameter(principal);
  context->AddOutParameter(loginData);
  context->AddOutParameter(connection);
  context->AddOutParameter(extraText);
  return SendCall(this, context, TicketGranting::kLoginEx, [&](Message& m) {
    return m.AddString(name) && m.AddUInt8Array(extraLoginData.GetData(), extraLoginData.GetSize());
  });
}

bool TicketGrantingProtocolClient::CallRequestTicket(ProtocolCallContext* context, uint32_t source, uint32_t target,
                                                     Result* result, Buffer* answer) {
  if (context == nullptr) return false;
  context->AddOutParameter(result);
  context->AddOutParameter(answer);
  return SendCall(this, context, TicketGranting::kRequestTicket,
                  [&](Message& m) { return m.AddUInt32(source) && m.AddUInt32(target); });
}

bool TicketGrantingProtocolClient::ExtractCallResults(MessageReader& reply, CallContext* context) {
  Message m;
  return ServiceWire::TakeRest(reply, m) && ReadAnswer(m, dynamic_cast<ProtocolCallContext*>(context));
}

bool TicketGrantingProtocolClient::ReadAnswer(Message& m, ProtocolCallContext* context) {
  uint32_t method = 0;
  if (!Protocol::ExtractMethodID(m, method)) return false;
  if (context != nullptr && context->GetMethodID() != 0 && method != Reply(context->GetMethodID())) {
    SetResultsError(Result(Protocol::kErrUnknownMethod));
    return false;
  }
  switch (method) {
    case Reply(TicketGranting::kLogin):
    case Reply(TicketGranting::kLoginEx): {
      // Read whole into temporaries first, so that a short answer leaves
      // the caller's places as they were.
      Result result;
      uint32_t principal = 0;
      Buffer data(1);
      SvcConnectionData connection;
      String extra;
      if (!ReadResult(m, &result) || !ReadU32(m, &principal) || !ReadBuffer(m, &data) ||
          !connection.ExtractFromMessage(m) || !ReadText(m, &extra))
        return false;
      if (auto* p = As<Result>(context, 0)) *p = result;
      if (auto* p = As<uint32_t>(context, 1)) *p = principal;
      if (auto* p = As<Buffer>(context, 2)) *p = data;
      if (auto* p = As<SvcConnectionData>(context, 3)) *p = connection;
      if (auto* p = As<String>(context, 4)) *p = extra;
      return true;
    }
    case Reply(TicketGranting::kRequestTicket): {
      Result result;
      Buffer answer(1);
      if (!ReadResult(m, &result) || !ReadBuffer(m, &answer)) return false;
      if (auto* p = As<Result>(context, 0)) *p = result;
      if (auto* p = As<Buffer>(context, 1)) *p = answer;
      return true;
    }
    case Reply(TicketGranting::kMethod4): return ReadU32(m, nullptr);
    case Reply(TicketGranting::kMethod5): return ReadText(m, nullptr);
    default: SetResultsError(Result(Protocol::kErrUnknownMethod)); return false;
  }
}

// --- tickets

Ticket::Ticket(const Buffer& data, uint32_t ownPrincipal) : data_(data), target_(ownPrincipal) {}

Ticket::Ticket(const Buffer& data, uint32_t source, uint32_t target, const Key& sessionKey)
    : valid_(true), data_(data), source_(source), target_(target) {
  sessionKey_ = sessionKey;
}

bool Ticket::Validate(const KerberosEncryption& own) {
  uint32_t source = 0;
  Key key;
  if (!Tickets::ReadTicketData(data_, own, &source, &key)) return false;
  source_ = source;
  sessionKey_ = key;
  valid_ = true;
  return true;
}

TicketManager::~TicketManager() {
  for (auto& [target, ticket] : tickets_) ticket->ReleaseRef();
}

bool TicketManager::Login(CallContext* context, Result* loginResult, const String& name, const char* password,
                          SvcConnectionData* connection, String* extraText, uint32_t* principal,
                          const Buffer* extraLoginData) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (context == nullptr || scheduler == nullptr) return false;
  ScopedSchedulerLock hold;
  if (!context->RegisterCall()) return false;
  auto* job = new JobTicketManagerLogin(context->GetCallId(), this, name, password, principal, extraText, connection,
                                        loginResult, extraLoginData);
  const bool queued = scheduler->Queue(job);
  job->ReleaseRef();
  return queued;
}

bool TicketManager::AcquireTicket(CallContext* context, uint32_t source, uint32_t target, Ticket** ticket) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (context == nullptr || ticket == nullptr || scheduler == nullptr) return false;
  ScopedSchedulerLock hold;
  if (!context->RegisterCall()) return false;
  auto* job = new JobTicketManagerAcquireTicket(context->GetCallId(), this, source, target, ticket);
  const bool queued = scheduler->Queue(job);
  job->ReleaseRef();
  return queued;
}

Ticket* TicketManager::FindTicket(uint32_t target) const {
  auto it = tickets_.find(target);
  return it != tickets_.end() ? it->second : nullptr;
}

void TicketManager::StoreTicket(uint32_t target, Ticket* ticket) {
  if (ticket == nullptr) return;
  ticket->AcquireRef();
  auto it = tickets_.find(target);
  if (it != tickets_.end()) {
    it->second->ReleaseRef();
    it->second = ticket;
  } else {
    tickets_.emplace(target, ticket);
  }
}

void TicketManager::ReleaseTicket(Ticket* ticket) {
  if (ticket == nullptr) return;
  auto it = tickets_.find(ticket->GetTarget());
  const bool cached = it != tickets_.end() && it->second == ticket;
  ticket->ReleaseRef();
  if (cached && ticket->GetRefCount() == 1) {
    tickets_.erase(it);
    ticket->ReleaseRef();
  }
}

// --- the authentication client

AuthenticationClient::AuthenticationClient()
    : ServiceClient(kAuthenticationConnection), tickets_(new TicketManager(this)) {
  // A login with extra data streams it through the program's adapter.
  AnyDataAdapter::s_current = &AnyDataAdapter::GetInstance();
}

AuthenticationClient::~AuthenticationClient() {
  if (protocol_ != nullptr) {
    if (registeredOn_ != nullptr) registeredOn_->UnregisterProtocol(protocol_);
    protocol_->ReleaseRef();
  }
  delete tickets_;
}

bool AuthenticationClient::RegisterProtocols() {
  ProtocolRequestBroker* broker = GetRequestBroker();
  if (broker == nullptr) return false;
  SelectEndPoint(TicketGranting::kProtocolId);
  if (protocol_ == nullptr) protocol_ = new TicketGrantingProtocolClient();
  protocol_->SetEndPoint(GetEndPoint());
  if (!broker->RegisterProtocol(protocol_, TicketGranting::kProtocolId)) return false;
  registeredOn_ = broker;
  return true;
}

void AuthenticationClient::UpdateProtocolEndPoints() {
  if (protocol_ != nullptr) {
    protocol_->SetEndPoint(GetEndPoint());
    protocol_->SetRequestBroker(GetRequestBroker());
  }
}

bool AuthenticationClient::Login(CallContext* context, Result* loginResult, const String& name, const char* password,
                                 SvcConnectionData* connection, String* extraText, const Buffer* extraLoginData) {
  if (!IsConnected()) return false;
  return tickets_->Login(context, loginResult, name, password, connection, extraText, &principal_, extraLoginData);
}

bool AuthenticationClient::ExtraLoginData(const Data& record, Buffer* out) {
  Message m;
  if (!AnyDataAdapter::GetInstance().AddToMessage(m, &record)) return false;
  *out = ServiceWire::PayloadOf(m);
  return true;
}

// --- the login job

JobTicketManagerLogin::JobTicketManagerLogin(uint32_t callerId, TicketManager* manager, const String& name,
                                             const char* password, uint32_t* principal, String* extraText,
                                             SvcConnectionData* connection, Result* loginResult,
                                             const Buffer* extraLoginData)
    : StepSequenceJob("JobTicketManagerLogin"),
      callerId_(callerId),
      manager_(manager),
      key_(new Key()),
      name_(name),
      principal_(principal),
      extraText_(extraText),
      connection_(connection),
      loginResult_(loginResult) {
  if (extraLoginData != nullptr) {
    hasExtra_ = true;
    extraLoginData_ = *extraLoginData;
  }
  if (password != nullptr) {
    const size_t size = std::strlen(password);
    // No account has a longer password: such a login is refused unsent.
    if (size <= TicketGranting::kMaxPasswordBytes) {
      passwordSize_ = static_cast<uint32_t>(size);
      password_ = new char[passwordSize_ + 1];
      std::memcpy(password_, password, passwordSize_);
      password_[passwordSize_] = '\0';
    }
  }
  CallContext* caller = FindCall(callerId_);
  if (caller == nullptr || !caller->Start()) {
    Finish(CallContext::kCallFailure, TicketGranting::kCannotStart);
    return;
  }
  SetStep(KIT_STEP(JobTicketManagerLogin, InitiateLogin));
}

JobTicketManagerLogin::~JobTicketManagerLogin() {
  WipePassword();
  delete[] password_;
  key_->ReleaseRef();
}

void JobTicketManagerLogin::WipePassword() {
  if (password_ != nullptr) PasswordKey::Wipe(password_, passwordSize_);
  passwordSize_ = 0;
}

void JobTicketManagerLogin::InitiateLogin() {
  AuthenticationClient* client = manager_->GetClient();
  if (client->GetEndPoint() == nullptr || client->GetProtocolClient() == nullptr) {
    Finish(CallContext::kCallFailure, TicketGranting::kNoEndPoint);
    return;
  }
  // No password, or one or a name longer than any account's, is refused
  // without a call; an empty name or password goes to the server, whose
  // refusal or the failed proof is the outcome.
  if (password_ == nullptr || name_.GetLength() > TicketGranting::kMaxNameBytes) {
    if (loginResult_) *loginResult_ = Result(TicketGranting::kInvalidArgument);
    Finish(CallContext::kCallFailure, TicketGranting::kInvalidArgument);
    return;
  }
  TicketGrantingProtocolClient* protocol = client->GetProtocolClient();
  const bool sent = hasExtra_ ? protocol->CallLoginEx(&call_, name_, extraLoginData_, loginResult_, principal_,
                                                      &loginData_, connection_, extraText_)
                              : protocol->CallLogin(&call_, name_, loginResult_, principal_, &loginData_,
                                                    connection_, extraText_);
  if (!sent) {
    Finish(CallContext::kCallFailure, TicketGranting::kCannotStart);
    return;
  }
  AddCompletionCallback(&call_, KIT_STEP(JobTicketManagerLogin, ProcessLoginResult));
}

void JobTicketManagerLogin::ProcessLoginResult() {
  const bool ok = call_.GetState() == CallContext::kCallSuccess && loginResult_ != nullptr && loginResult_->IsSuccess();
  if (!ok) {
    Finish(call_.GetState() == CallContext::kCallSuccess ? CallContext::kCallSuccess : CallContext::kCallFailure,
           call_.GetOutcome().GetCode());
    return;
  }
  SetStep(KIT_STEP(JobTicketManagerLogin, DeriveKey));
}

void JobTicketManagerLogin::DeriveKey() {
  const uint32_t principal = principal_ != nullptr ? *principal_ : 0;
  if (!manager_->GetClient()->GetChecksum().DeriveKey(&derivation_, reinterpret_cast<const uint8_t*>(password_),
                                                      passwordSize_, PasswordKey::LoginRounds(principal), key_)) {
    Finish(CallContext::kCallFailure, Result::kFailure);
    return;
  }
  // The derivation holds its own copy from here on.
  WipePassword();
  AddCompletionCallback(&derivation_, KIT_STEP(JobTicketManagerLogin, ValidateKey));
}

void JobTicketManagerLogin::ValidateKey() {
  KerberosEncryption& encryption = manager_->GetClient()->GetEncryption();
  Buffer plain(1);
  if (derivation_.GetState() != CallContext::kCallSuccess || !encryption.SetKey(*key_)) {
    Finish(CallContext::kCallFailure, Result::kFailure);
    return;
  }
  if (encryption.Decrypt(loginData_, plain)) {
    Finish(call_.GetState(), Result::kSuccess);
    return;
  }
  if (loginResult_) *loginResult_ = Result(TicketGranting::kWrongPassword);
  Finish(CallContext::kCallSuccess, TicketGranting::kWrongKey);
}

void JobTicketManagerLogin::Finish(int state, uint32_t result) {
  WipePassword();
  SetStep(Step{});
  SetState(kComplete);
  if (CallContext* caller = FindCall(callerId_)) caller->SetState(state, Result(result));
}

// --- the ticket acquisition

JobTicketManagerAcquireTicket::JobTicketManagerAcquireTicket(uint32_t callerId, TicketManager* manager,
                                                             uint32_t source, uint32_t target, Ticket** ticket)
    : StepSequenceJob("JobTicketManagerAcquireTicket"),
      callerId_(callerId),
      manager_(manager),
      source_(source),
      target_(target),
      ticket_(ticket) {
  *ticket_ = nullptr;
  CallContext* caller = FindCall(callerId_);
  if (caller == nullptr || !caller->Start()) {
    Finish(CallContext::kCallFailure);
    return;
  }
  SetStep(KIT_STEP(JobTicketManagerAcquireTicket, PrepareCall));
}

void JobTicketManagerAcquireTicket::PrepareCall() {
  if (Ticket* cached = manager_->FindTicket(target_)) {
    cached->AcquireRef();
    *ticket_ = cached;
    Finish(CallContext::kCallSuccess);
    return;
  }
  AuthenticationClient* client = manager_->GetClient();
  if (client->GetEndPoint() == nullptr || client->GetProtocolClient() == nullptr ||
      !client->GetProtocolClient()->CallRequestTicket(&call_, source_, target_, &answerResult_, &answer_)) {
    Finish(CallContext::kCallFailure);
    return;
  }
  AddCompletionCallback(&call_, KIT_STEP(JobTicketManagerAcquireTicket, ProcessResponse));
}

void JobTicketManagerAcquireTicket::ProcessResponse() {
  if (call_.GetState() != CallContext::kCallSuccess) {
    Finish(call_.GetState());
    return;
  }
  Key session;
  uint32_t target = 0;
  Buffer data(1);
  if (!Tickets::ReadTicketAnswer(answer_, manager_->GetClient()->GetEncryption(), &session, &target, &data)) {
    Finish(CallContext::kCallFailure);
    return;
  }
  auto* ticket = new Ticket(data, source_, target, session);
  manager_->StoreTicket(target, ticket);
  *ticket_ = ticket;  // the caller's reference is the one it was made with
  Finish(CallContext::kCallSuccess);
}

void JobTicketManagerAcquireTicket::Finish(int state) {
  SetStep(Step{});
  SetState(kComplete);
  // A failed acquisition says so in its result too, not only in its state.
  const uint32_t code = state == CallContext::kCallSuccess ? Result::kSuccess : Result::kFailure;
  if (CallContext* caller = FindCall(callerId_)) caller->SetState(state, Result(code));
}

}  // namespace Kit
