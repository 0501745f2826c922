#include "kit/ObjDup/ObjDupProtocol.h"

#include <memory>

#include "kit/Core/Log.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"
#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/DOProtocol.h"
#include "kit/ObjDup/DuplicatedObject.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/ObjDupJobs.h"
#include "kit/ObjDup/ProtocolRequestBroker.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/ObjDup/SelectionIterator.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/ConnectionInfo.h"
#include "kit/Plugins/DOTransportProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Message.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Plugins/Stream.h"
#include "kit/Plugins/Transport.h"

namespace Kit {
namespace {

DOHandle Local() { return LocalStationHandle::Get(); }

uint32_t StationClassID() { return DOCoreDDLDeclarations::Get().GetClassID(DOCoreDDLDeclarations::kStation); }

bool ReadHandle(Message& m, DOHandle& h) { return h.ExtractFromMessage(&m); }

// The station link of a station DO held by ref (typed access: a missing
// DO or one of another class records its error and gives null).
StationLink* StationOf(DORef& ref) { return StationLink::Of(ref.GetTypedObject(StationClassID())); }

bool TracingDO() { return TraceLog::GetInstance()->IsEnabled(TraceLog::kObjectDuplication); }

// The end point a queued message came over, held while the message is
// processed. The message names it without a reference, and the stream may
// have ended the connection and reaped it since: one the stream no longer
// has is gone, and the message names none from then on.
class SourceEndPointHold {
 public:
  SourceEndPointHold(DOTransportProtocol* protocol, Message& message) {
    EndPoint* named = message.GetSourceEndPoint();
    stream_ = protocol != nullptr ? protocol->GetStream() : nullptr;
    if (named == nullptr) return;
    // End points belong to the stream: without it, none is left.
    held_ = stream_ != nullptr ? stream_->AcquireEndPoint(named) : nullptr;
    if (held_ != nullptr) return;
    gone_ = true;
    message.SetSourceEndPoint(nullptr);
  }
  ~SourceEndPointHold() {
    if (held_ != nullptr) stream_->ReleaseEndPoint(held_);
  }
  SourceEndPointHold(const SourceEndPointHold&) = delete;
  SourceEndPointHold& operator=(const SourceEndPointHold&) = delete;
  bool Gone() const { return gone_; }

 private:
  RUDPTransport* stream_ = nullptr;
  EndPoint* held_ = nullptr;
  bool gone_ = false;
};

uint32_t ReadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

uint32_t GetDONestingDepth(const uint8_t* payload, uint32_t size, uint32_t limit) {
  if (size < 4) return 0;
  const uint32_t type = ReadLittle32(payload);
  if (type != kDOMessageBundle && type != kDORoute) return 0;
  if (limit == 0) return 1;
  uint32_t deepest = 0;
  uint32_t at = type == kDORoute ? 12 : 4;
  while (at + 4 <= size) {
    const uint32_t length = ReadLittle32(payload + at);
    at += 4;
    if (length == 0 || length > size - at) break;
    const uint32_t d = GetDONestingDepth(payload + at, length, limit - 1);
    if (d > deepest) deepest = d;
    if (deepest >= limit) break;
    at += length;
    if (type == kDORoute) break;  // a ROUTE holds one message
  }
  return 1 + deepest;
}

ObjDupProtocol::ObjDupProtocol(DOTransportProtocol* transport) : transport_(transport) {}

ObjDupProtocol::~ObjDupProtocol() = default;

ObjDupProtocol* ObjDupProtocol::GetInstance() {
  DOCore* core = DOCore::GetInstance();
  return core != nullptr ? core->GetObjDupProtocol() : nullptr;
}

// --- the end point's events

void ObjDupProtocol::OnMessageReceived(EndPoint* endPoint, PacketIn* packet) {
  if (packet != nullptr) ReceiveBuffer(endPoint, packet->GetPayload());
}

void ObjDupProtocol::OnEndPointEvent(EndPoint* endPoint, uint32_t code) {
  if (endPoint == nullptr || endPoint->GetFarStation() == 0) return;
  if (code != EndPoint::kEventFaulty && code != EndPoint::kEventDisconnected) return;
  // The calls waiting for the station's answer end; what else follows a
  // station's fault (the election of new masters) belongs to the session
  // layer's fault processing.
  callRegister_.ScheduleCancelCallToStation(DOHandle(endPoint->GetFarStation()));
  StationConnector* connector = StationConnector::GetInstance();
  if (code == EndPoint::kEventFaulty) {
    EventLog::Log(EventLog::kWarning, "The connection to station %x is faulty", endPoint->GetFarStation());
    if (connector != nullptr) connector->OnStationFault(DOHandle(endPoint->GetFarStation()));
  } else if (connector != nullptr) {
    connector->OnStationDisconnected(DOHandle(endPoint->GetFarStation()), endPoint);
  }
}

void ObjDupProtocol::ReceiveBuffer(EndPoint* endPoint, const Buffer& buffer) {
  Message* message = transport_ != nullptr ? transport_->BufferToMessage(buffer) : nullptr;
  if (message == nullptr) {
    ++counters_.dropped;
    return;
  }
  const uint8_t* payload = message->GetBuffer()->GetData() + Message::kHeaderSize;
  if (GetDONestingDepth(payload, message->GetPayloadSize(), kMaxDOMessageNesting) > kMaxDOMessageNesting) {
    Refuse(*message, "bundles and routes nested too deep");
    delete message;
    return;
  }
  const DOHandle source = endPoint != nullptr ? DOHandle(endPoint->GetFarStation()) : Local();
  QueueReceivedMessage(message, source, endPoint, false);
}

bool ObjDupProtocol::Refuse(const Message& m, const char* why) {
  ++counters_.dropped;
  TraceLog::Trace(0, "ObjDupProtocol: a DO message from station %x dropped: %s", m.GetSourceStation(), why);
  return true;
}

// --- building

Message* ObjDupProtocol::CreateMessage(uint32_t type) {
  Message* m = transport_ != nullptr ? transport_->MakeMessage() : new Message;
  m->AddUInt32(type);
  return m;
}

void ObjDupProtocol::DeleteMessage(Message* message) {
  if (transport_ != nullptr) {
    transport_->DeleteMessage(message);
  } else {
    delete message;
  }
}

Message* ObjDupProtocol::CreateJoinRequest(const JoinAuthentication& a, const JoinIdentification& id) {
  Message* m = CreateMessage(kDOJoinRequest);
  AddJoinRequest(*m, {a, id});
  return m;
}

Message* ObjDupProtocol::CreateJoinResponse(uint8_t response) {
  // The caller appends a welcome's handles.
  Message* m = CreateMessage(kDOJoinResponse);
  m->AddUInt8(response);
  return m;
}

Message* ObjDupProtocol::CreateUpdate(DOHandle object, uint8_t dataset) {
  Message* m = CreateMessage(kDOUpdate);
  object.AddToMessage(m);
  m->AddUInt8(dataset);
  return m;
}

Message* ObjDupProtocol::CreateDelete(DOHandle object) {
  Message* m = CreateMessage(kDODelete);
  object.AddToMessage(m);
  return m;
}

Message* ObjDupProtocol::CreateAction(DOHandle object, uint32_t methodId) {
  Message* m = CreateMessage(kDOAction);
  object.AddToMessage(m);
  m->AddUInt32(methodId);
  return m;
}

Message* ObjDupProtocol::CreateCallOutcome(uint32_t callId, uint32_t outcome) {
  Message* m = CreateMessage(kDOCallOutcome);
  m->AddUInt32(callId);
  m->AddUInt32(outcome);
  return m;
}

Message* ObjDupProtocol::CreateEOS(DOHandle station) {
  Message* m = CreateMessage(kDOEndOfStream);
  station.AddToMessage(m);
  return m;
}

Message* ObjDupProtocol::CreateRMCCall(RMCContext* context) {
  callRegister_.Register(context);
  Message* m = CreateMessage(kDORMCCall);
  m->AddUInt32(context->GetCallID());
  m->AddUInt32(context->GetFlags());
  context->GetSourceStation().AddToMessage(m);
  context->GetTargetDO().AddToMessage(m);
  m->AddUInt32(context->GetMethodID());
  return m;
}

Message* ObjDupProtocol::CreateRMCResponse(uint32_t callId) {
  Message* m = CreateMessage(kDORMCResponse);
  m->AddUInt32(callId);
  return m;
}

Message* ObjDupProtocol::CreateRoute(DOHandle target, const Message& routed) {
  Message* m = CreateMessage(kDORoute);
  target.AddToMessage(m);
  Local().AddToMessage(m);
  m->AddBuffer(routed);
  return m;
}

Message* ObjDupProtocol::CreateFetch(uint32_t callId, DOHandle object) {
  Message* m = CreateMessage(kDOFetch);
  m->AddUInt32(callId);
  object.AddToMessage(m);
  Local().AddToMessage(m);
  return m;
}

Message* ObjDupProtocol::CreateDOProtocolMessage() { return CreateMessage(kDOProtocol); }

Message* ObjDupProtocol::CreateMigrationRequest(MigrationContext* context) {
  callRegister_.Register(context);
  DuplicatedObject* object = context->GetTargetObject();
  std::vector<uint32_t> set;
  if (object != nullptr) object->CollectDuplicationSet(set);
  Message* m = CreateDOProtocolMessage();
  CallContext request;
  if (!DOProtocolClient::ProcessMigration(&request, *m, context->GetCallID(), Local(), context->GetTargetDO(),
                                          context->GetTargetStation(), context->GetMigrationSequence(), set)) {
    DeleteMessage(m);
    return nullptr;
  }
  return m;
}

// --- sending

Result ObjDupProtocol::Send(DuplicatedObject* station, const Message& message, uint32_t options) {
  ScopedSchedulerLock hold;
  StationLink* link = StationLink::Of(station);
  if (link == nullptr) return Result(Result::kFailure);
  BundlingPolicy* policy = BundlingPolicy::GetInstance();
  if (policy != nullptr && policy->IsEnabled()) return policy->Submit(station, message, options);
  return SendDirect(link->GetEndPoint(), message, options);
}

Result ObjDupProtocol::SendDirect(EndPoint* endPoint, const Message& message, uint32_t options) {
  if (endPoint == nullptr || transport_ == nullptr) return Result(Result::kFailure);
  std::unique_ptr<Buffer> packet(transport_->MessageToBuffer(message));
  if (!packet) return Result(Result::kFailure);
  ++counters_.sent;
  // Bit 3 was the bundling's to read.
  return endPoint->Send(*packet, options & ~EndPoint::kSendBundled);
}

void ObjDupProtocol::QueueEOS(DOHandle station) { QueueReceivedMessage(CreateEOS(station), Local(), nullptr, false); }

uint32_t ObjDupProtocol::GetTransportOverhead() const {
  return transport_ != nullptr ? transport_->GetOverhead() : 0;
}

// --- receiving

void ObjDupProtocol::QueueReceivedMessage(Message* message, DOHandle source, EndPoint* endPoint, bool atFront) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (message == nullptr) return;
  if (scheduler == nullptr) {
    delete message;
    return;
  }
  message->SetReceptionTime(Time::GetTime());
  message->SetSourceStation(source);
  message->SetSourceEndPoint(endPoint);
  ++counters_.received;
  auto* job = new ("ObjDupProtocol", 700) JobProcessMessage(this, message);
  scheduler->Queue(job, atFront);
  job->ReleaseRef();
}

bool ObjDupProtocol::ProcessMessage(Job* job, Message* message) {
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  if (store == nullptr || store->IsTerminating()) {
    ++counters_.ignored;
    return true;
  }
  const SourceEndPointHold from(transport_, *message);
  // What arrived from a session host before its welcome named the host's
  // station is from that station.
  if (message->GetSourceStation() == 0 && message->GetSourceEndPoint() != nullptr &&
      message->GetSourceEndPoint()->GetFarStation() != 0)
    message->SetSourceStation(DOHandle(message->GetSourceEndPoint()->GetFarStation()));
  const DOHandle source = message->GetSourceStation();
  if (!source.IsNull()) {
    DORef ref;
    {
      ScopedSchedulerLock hold;
      DuplicatedObject* station = store->Find(source);
      StationLink* link = station != nullptr && station->IsA(StationClassID()) ? StationLink::Of(station) : nullptr;
      if (link != nullptr && link->IsEndPointFaulty()) {
        ++counters_.ignored;
        return true;
      }
    }
  }
  uint32_t type = 0;
  if (!message->ExtractUInt32(type)) return Refuse(*message, "no type");
  if (store->IsClearing()) {
    switch (type) {
      case kDOCallOutcome: case kDORMCCall: case kDORMCResponse: case kDOMessageBundle: case kDOProtocol:
      case kDOEndOfStream:
        break;
      default:
        type = kDOIgnored;
    }
  }
  if (TracingDO() && type != kDOIgnored) {
    String text;
    Dispatch(*message, type, false, &text);
    TraceLog::Trace(TraceLog::kObjectDuplication, "Received %s", text.CStr() ? text.CStr() : "");
    message->Rewind();
    message->ExtractUInt32(type);
    if (store->IsClearing() && !(type == kDOCallOutcome || type == kDORMCCall || type == kDORMCResponse ||
                                 type == kDOMessageBundle || type == kDOProtocol || type == kDOEndOfStream))
      type = kDOIgnored;
  }
  switch (type) {
    case kDOJoinRequest: case kDOJoinResponse: case kDOMessageBundle: case kDOIgnored: case kDOEndOfStream:
      break;
    default:
      if (source.IsNull()) break;
      // What came over the source's own connection after the source closed
      // it (a leaving station sends its last changes, then closes) is in
      // order already: a new connection to it would only hold it back. A
      // connection already gone was closed.
      if (from.Gone()) break;
      if (const EndPoint* over = message->GetSourceEndPoint();
          over != nullptr && over->GetFarStation() == source.GetValue() && !over->IsConnected())
        break;
      if (StationConnector* connector = StationConnector::GetInstance()) {
        if (connector->ConnectStation(source) == kStationConnecting) {
          message->Rewind();
          job->SetState(Job::kSuspended);
          if (connector->DeferUntilConnected(source, job)) return false;
          // No connection job took it after all: it runs now.
          job->SetState(Job::kRunning);
          message->ExtractUInt32(type);
        }
      }
  }
  if (type == kDOIgnored) {
    ++counters_.ignored;
    return true;
  }
  return Dispatch(*message, type, true, nullptr);
}

bool ObjDupProtocol::Dispatch(Message& m, uint32_t type, bool process, String* text) {
  if (process) ++counters_.processed;
  switch (type) {
    case kDOJoinRequest: return OnJoinRequest(m, process, text);
    case kDOJoinResponse: return OnJoinResponse(m, process, text);
    case kDOUpdate: return OnUpdate(m, process, text);
    case kDODelete: return OnDelete(m, process, text);
    case kDOAction: return OnAction(m, process, text);
    case kDOCallOutcome: return OnCallOutcome(m, process, text);
    case kDORMCCall: return OnRMCCall(m, process, text);
    case kDORMCResponse: return OnRMCResponse(m, process, text);
    case kDORoute: return OnRoute(m, process, text);
    case kDOFetch: return OnFetch(m, process, text);
    case kDOMessageBundle: return OnBundle(m, process, text);
    case kDOProtocol: return OnDOProtocol(m, process, text);
    case kDOEndOfStream: return OnEOS(m, process, text);
    default:
      if (process) {
        --counters_.processed;
        ++counters_.unknown;
        TraceLog::Trace(0, "ObjDupProtocol: a DO message of unknown type %u from station %x dropped", type,
                        m.GetSourceStation());
      }
      if (text != nullptr) text->Format("Unknown message type %u", type);
      return false;
  }
}

void ObjDupProtocol::Describe(Message& message, String& text) {
  message.Rewind();
  uint32_t type = 0;
  if (!message.ExtractUInt32(type)) {
    text = String("Empty message");
    return;
  }
  Dispatch(message, type, false, &text);
}

// --- the actions

bool ObjDupProtocol::OnJoinRequest(Message& m, bool process, String* text) {
  JoinRequestPayload request;
  const JoinAuthentication& a = request.authentication;
  if (!ExtractJoinRequest(m, request)) return process ? Refuse(m, "JOIN_REQUEST cut short") : true;
  if (text != nullptr) {
    text->Format("JOIN_REQUEST message. Authentication info: %d,%d,%d,%d,%d,%d", a.compatibilityClass,
                 a.protocolLevel, a.protocolRevision, static_cast<int>(a.kitVersion), static_cast<int>(a.kitBuild),
                 static_cast<int>(a.accessKeyChecksum));
  }
  if (!process) return true;
  if (joinProcessing_ == nullptr) {
    TraceLog::Trace(0, "ObjDupProtocol: a JOIN_REQUEST dropped: this station admits no station");
    return true;
  }
  joinProcessing_->OnJoinRequest(m.GetSourceEndPoint(), a, request.identification);
  return true;
}

bool ObjDupProtocol::OnJoinResponse(Message& m, bool process, String* text) {
  JoinResponsePayload response;
  const uint32_t at = m.GetReadPosition();
  // A refusal is whole after its byte; a welcome needs its handles too.
  const bool read = ExtractJoinResponse(m, response);
  if (!read && m.GetReadPosition() == at) {
    return process ? Refuse(m, "JOIN_RESPONSE cut short") : true;
  }
  if (text != nullptr) text->Format("JOIN_RESPONSE message. Response is %d", response.response);
  if (!process || joinJob_ == nullptr) return true;
  if (response.response != kWelcome) {
    joinJob_->SetJoinResponse(response.response);
    return true;
  }
  if (!read) return Refuse(m, "JOIN_RESPONSE cut short");
  // No run-time extension is registered here, so a parse tree asked for
  // carries nothing this side reads.
  joinJob_->SetWelcome(response.station, response.master);
  return true;
}

bool ObjDupProtocol::OnUpdate(Message& m, bool process, String* text) {
  DOHandle object;
  uint8_t index = 0;
  if (!ReadHandle(m, object) || !m.ExtractUInt8(index)) return process ? Refuse(m, "UPDATE cut short") : true;
  if (text != nullptr)
    text->Format("UPDATE message for object %s %x, dataset %d", object.GetClassName(), object.GetValue(), index);
  if (process) DuplicatedObject::StartUpdateDataSet(&m, object, index);
  return true;
}

bool ObjDupProtocol::OnDelete(Message& m, bool process, String* text) {
  DOHandle object;
  if (!ReadHandle(m, object)) return process ? Refuse(m, "DELETE cut short") : true;
  if (text != nullptr) text->Format("DELETE message for object %s %x", object.GetClassName(), object.GetValue());
  if (!process) return true;
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* o = store != nullptr ? store->Find(object) : nullptr;
  if (o == nullptr || !o->HoldsSelfReference() || o->IsADuplicationMaster()) return true;
  const DOHandle from(m.GetSourceStation());
  if (object.IsA(StationClassID()))
    TraceLog::Trace(TraceLog::kStationJobs, "Station %x: DELETE from %x (master %x, flags %x)", object.GetValue(),
                    from.GetValue(), o->GetMasterStation().GetValue(), o->GetFlags());
  if (!MayDelete(*o, from)) return Refuse(m, "DELETE of a DO from a station that does not master it");
  o->StartRemoveFromStore(from, true, false);
  return true;
}

// A duplica goes when its master deletes it; the session's master also
// tells a station that a station it routes to is gone. A DELETE from any
// other station (a former master's, overtaken by the DO's migration) is
// not the master's word.
bool ObjDupProtocol::MayDelete(DuplicatedObject& o, DOHandle from) {
  if (from.IsNull()) return false;
  if (from == Local() || from == o.GetMasterStation()) return true;
  if (!o.IsAKindOf(StationClassID())) return false;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  DuplicatedObject* session = store != nullptr ? store->Find(g_hCoreSession.GetHandle()) : nullptr;
  return session != nullptr && session->GetMasterStation() == from;
}

bool ObjDupProtocol::OnAction(Message& m, bool process, String* text) {
  DOHandle object;
  uint32_t method = 0;
  if (!ReadHandle(m, object) || !m.ExtractUInt32(method)) return process ? Refuse(m, "ACTION cut short") : true;
  if (text != nullptr)
    text->Format("ACTION message for object %s %x. MethodID: %d", object.GetClassName(), object.GetValue(),
                 static_cast<int>(method));
  if (!process) return true;
  DORef ref(object);
  DuplicatedObject* o = ref.GetTypedObject(_DO_RootDO::s_uiClassID);
  if (o == nullptr) return true;
  DOClass* c = DOClass::FindDOClass(object.GetClassID());
  if (c == nullptr || !c->DispatchCoreMethod(o, method, &m))
    TraceLog::Trace(0, "ObjDupProtocol: an ACTION %u on %x from station %x refused", method, object.GetValue(),
                    m.GetSourceStation());
  return true;
}

bool ObjDupProtocol::OnCallOutcome(Message& m, bool process, String* text) {
  uint32_t callId = 0, outcome = 0;
  if (!m.ExtractUInt32(callId) || !m.ExtractUInt32(outcome)) return process ? Refuse(m, "CALL_OUTCOME cut short") : true;
  if (text != nullptr)
    text->Format("CALL_OUTCOME message for call %d. Outcome is %s", static_cast<int>(callId),
                 DOCallContext::GetOutcomeName(outcome));
  if (!process) return true;
  DOCallContext* context = callRegister_.Acquire(callId);
  if (context == nullptr) return true;
  // Only the station the call went to answers it.
  const DOHandle from = m.GetSourceStation();
  if (!context->GetTargetStation().IsNull() && context->GetTargetStation() != from) {
    Refuse(m, "CALL_OUTCOME from a station the call did not go to");
  } else {
    context->ProcessCallOutcome(from, outcome);
  }
  context->ReleaseRef();
  return true;
}

bool ObjDupProtocol::OnRMCCall(Message& m, bool process, String* text) {
  uint32_t callId = 0, flags = 0, method = 0;
  DOHandle source, target;
  if (!m.ExtractUInt32(callId) || !m.ExtractUInt32(flags) || !ReadHandle(m, source) || !ReadHandle(m, target) ||
      !m.ExtractUInt32(method))
    return process ? Refuse(m, "RMC_CALL cut short") : true;
  if (text != nullptr)
    text->Format("RMC_CALL message RMC_ID: %d, Flags: %d, Source: %x, TargetObject: %x, MethodID: %d",
                 static_cast<int>(callId), static_cast<int>(flags), source.GetValue(), target.GetValue(),
                 static_cast<int>(method));
  if (!process) return true;
  // The reply goes to the station named as the source: it must be the one
  // that sent the call.
  if (source != DOHandle(m.GetSourceStation())) return Refuse(m, "RMC_CALL naming another station as its source");
  {
    // Only a station of the session calls.
    ScopedSchedulerLock hold;
    DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
    DuplicatedObject* station = store != nullptr ? store->Find(source) : nullptr;
    if (station == nullptr || !station->IsA(StationClassID()) || !station->HoldsSelfReference())
      return Refuse(m, "RMC_CALL from a station not in the session");
  }
  auto* operation = new ("ObjDupProtocol", 900) CallMethodOperation(callId, flags, source, target, method, &m);
  const uint32_t arguments = m.GetReadPosition();
  operation->Execute();
  if (!operation->IsPostponed()) {
    if ((flags & DOCallContext::kFlagOneWay) == 0) operation->SendResponse();
    delete operation;
    return true;
  }
  m.SetReadPosition(arguments);
  Scheduler* scheduler = Scheduler::GetInstance();
  auto* job = new ("ObjDupProtocol", 920) JobExecuteDelayedRMC(operation, &m);
  job->SetDelay(operation->GetPostponeDelay());
  job->SetState(Job::kWaiting);
  scheduler->Queue(job);
  job->ReleaseRef();
  return false;
}

bool ObjDupProtocol::OnRMCResponse(Message& m, bool process, String* text) {
  uint32_t callId = 0;
  if (!m.ExtractUInt32(callId)) return process ? Refuse(m, "RMC_RESPONSE cut short") : true;
  if (text != nullptr) text->Format("RMC_RESPONSE message RMC_ID: %d", static_cast<int>(callId));
  if (!process) return true;
  DOCallContext* context = callRegister_.Acquire(callId);
  if (context == nullptr) return true;
  const DOHandle from = m.GetSourceStation();
  if (!context->GetTargetStation().IsNull() && context->GetTargetStation() != from) {
    Refuse(m, "RMC_RESPONSE from a station the call did not go to");
  } else {
    context->ProcessResponse(m);
  }
  context->ReleaseRef();
  return true;
}

bool ObjDupProtocol::OnRoute(Message& m, bool process, String* text) {
  DOHandle target, source;
  if (!ReadHandle(m, target) || !ReadHandle(m, source)) return process ? Refuse(m, "ROUTE cut short") : true;
  std::unique_ptr<Message> routed(m.ExtractMessage());
  if (!routed) return process ? Refuse(m, "ROUTE cut short") : true;
  if (text != nullptr) {
    String inner;
    Describe(*routed, inner);
    text->Format("ROUTE message. TargetStation: %x. SourceStation: %x.  OriginalMessage: %s", target.GetValue(),
                 source.GetValue(), inner.CStr() ? inner.CStr() : "");
  }
  if (!process) return true;
  if (source != DOHandle(m.GetSourceStation())) return Refuse(m, "ROUTE naming another station as its source");
  const uint32_t role = DuplicatedObject::GetLocalSessionRole();
  if (role != 1) {
    if (StationConnector* connector = StationConnector::GetInstance()) connector->OnRouteReceived(target);
  }
  ScopedSchedulerLock hold;
  DORef to(target);
  DuplicatedObject* station = to.GetTypedObject(StationClassID());
  if (station != nullptr && station->HoldsSelfReference()) {
    // Only between stations that take part in the session: a station that
    // is joining or leaving does not get messages passed on, nor pass any.
    DORef from(source);
    StationLink* sender = StationOf(from);
    StationLink* link = StationLink::Of(station);
    if (link == nullptr || sender == nullptr || link->GetState() != StationLink::kParticipating ||
        sender->GetState() != StationLink::kParticipating)
      return Refuse(m, "ROUTE between stations that are not participating");
    link->SendMessage(routed.get(), true);
    return true;
  }
  if (role != 1) return true;
  // The target is gone: the source learns it from the session's master.
  DORef from(source);
  if (StationLink* link = StationOf(from)) {
    std::unique_ptr<Message> gone(CreateDelete(target));
    link->SendMessage(gone.get(), true);
  }
  return true;
}

bool ObjDupProtocol::OnFetch(Message& m, bool process, String* text) {
  uint32_t callId = 0;
  DOHandle object, fetcher;
  if (!m.ExtractUInt32(callId) || !ReadHandle(m, object) || !ReadHandle(m, fetcher))
    return process ? Refuse(m, "FETCH cut short") : true;
  if (text != nullptr)
    text->Format("FETCH message for object %s %x, SourceStation: %x", object.GetClassName(), object.GetValue(),
                 fetcher.GetValue());
  if (!process) return true;
  if (fetcher != DOHandle(m.GetSourceStation())) return Refuse(m, "FETCH for another station");
  uint32_t outcome = DOCallContext::kErrorObjectNotFound;
  {
    ScopedSchedulerLock hold;
    DORef ref(object);
    auto* root = dynamic_cast<RootDO*>(ref.GetTypedObject(_DO_RootDO::s_uiClassID));
    if (root != nullptr && root->HoldsSelfReference()) {
      // A fetcher listed already lacks the state all the same (it was
      // listed before it could receive it): it is sent again.
      if (root->IsADuplicationMaster() && root->DuplicationSetContains(fetcher)) root->RemoveFromDuplicationSet(fetcher);
      outcome = root->AddDuplicaLocation(fetcher, fetcher, false, Local()) ? DOCallContext::kSuccess
                                                                          : DOCallContext::kErrorAccessDenied;
    }
  }
  if (outcome == DOCallContext::kSuccess) return true;  // the duplica answers
  DORef to(fetcher);
  if (StationLink* link = StationOf(to)) {
    std::unique_ptr<Message> answer(CreateCallOutcome(callId, outcome));
    link->SendMessage(answer.get(), true);
  }
  return true;
}

bool ObjDupProtocol::OnBundle(Message& m, bool process, String* text) {
  if (text != nullptr) text->Format("MESSAGE_BUNDLE message. Size: %d", static_cast<int>(m.GetDeclaredLength()));
  if (!process) return true;
  // Read whole first: a bundle that does not end where it says is dropped
  // with all it holds.
  std::vector<std::unique_ptr<Message>> entries;
  for (;;) {
    uint32_t length = 0;
    const uint32_t at = m.GetReadPosition();
    if (!m.ExtractUInt32(length)) return Refuse(m, "MESSAGE_BUNDLE without its end");
    if (length == 0) break;
    m.SetReadPosition(at);
    std::unique_ptr<Message> entry(m.ExtractMessage());
    if (!entry) return Refuse(m, "MESSAGE_BUNDLE entry past its end");
    entries.push_back(std::move(entry));
  }
  // Each goes to the front of the ready queue, last first, so that they run
  // in bundle order ahead of the jobs already waiting.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    QueueReceivedMessage(it->release(), m.GetSourceStation(), m.GetSourceEndPoint(), true);
  return true;
}

bool ObjDupProtocol::OnDOProtocol(Message& m, bool process, String* text) {
  if (text != nullptr) *text = String("DOPROTOCOL message");
  if (process) ProcessDOProtocolMessage(m);
  return true;
}

void ObjDupProtocol::ProcessDOProtocolMessage(Message& m) {
  DOCore* core = DOCore::GetInstance();
  if (core == nullptr || core->GetRequestBroker() == nullptr) return;
  ProtocolRequestBroker* broker = core->GetRequestBroker();
  uint32_t callId = 0;
  if (!m.ExtractUInt32(callId)) {
    Refuse(m, "DOPROTOCOL cut short");
    return;
  }
  Message reply;
  CallProtocolMethodOperation operation;
  operation.BeginCall();
  broker->GetOperationStack().Push(&operation);
  bool written = false;
  core->GetDOProtocolServer()->SetCurrentMessage(&m);
  broker->DispatchToProtocol(core->GetDOProtocolServer(), m, reply, written, m.GetSourceEndPoint());
  core->GetDOProtocolServer()->SetCurrentMessage(nullptr);
  broker->GetOperationStack().Pop(&operation);
  // The answer travels as a CALL_OUTCOME or as the duplica itself.
}

bool ObjDupProtocol::OnEOS(Message& m, bool process, String* text) {
  DOHandle station;
  if (!ReadHandle(m, station)) return process ? Refuse(m, "EOS cut short") : true;
  if (text != nullptr) text->Format("EOS message for station %x", station.GetValue());
  if (!process) return true;
  // The end of a stream is marked by this station itself, never by a peer.
  if (m.GetSourceEndPoint() != nullptr) return Refuse(m, "EOS from another station");
  ScopedSchedulerLock hold;
  DORef ref(station);
  if (StationLink* link = StationOf(ref)) link->SetEOSReceived();
  return true;
}

// --- listening

bool ObjDupProtocol::Start() {
  if (IsListening()) return true;
  return ListenOnWellKnownPort() || ListenOnAnyPort();
}

bool ObjDupProtocol::ListenOnWellKnownPort() {
  Network* network = Network::GetInstance();
  if (network == nullptr || transport_ == nullptr) return listeningWellKnown_;
  const uint16_t port = Network::GetKitPort();
  if (network->GetRootTransport().StartListen(port)) {
    wellKnownPort_ = port;
    if (!transport_->IsStreamStarted()) transport_->StartStream(network->GetRootTransport(), port);
    listeningWellKnown_ = true;
  }
  return listeningWellKnown_;
}

bool ObjDupProtocol::ListenOnAnyPort() {
  Network* network = Network::GetInstance();
  uint16_t chosen = 0;
  if (network != nullptr && transport_ != nullptr && network->GetRootTransport().StartListen(0, &chosen)) {
    anyPort_ = chosen;
    if (!transport_->IsStreamStarted()) transport_->StartStream(network->GetRootTransport(), chosen);
    listeningAny_ = true;
  } else {
    SystemError::SignalError(kErrTransportNotFound);
  }
  return listeningAny_;
}

void ObjDupProtocol::Stop() {
  if (transport_ != nullptr && transport_->IsStreamStarted()) transport_->StopStream();
  if (Network* network = Network::GetInstance()) {
    if (listeningWellKnown_) network->GetRootTransport().StopListen(wellKnownPort_);
    if (listeningAny_) network->GetRootTransport().StopListen(anyPort_);
  }
  listeningWellKnown_ = false;
  listeningAny_ = false;
  callRegister_.CancelAllCalls();
}

bool ObjDupProtocol::ShouldListenOnWellKnownPort() {
  if (listeningWellKnown_) return false;
  ScopedSchedulerLock hold;
  DuplicatedObjectStore* store = DuplicatedObjectStore::GetInstance();
  const DOHandle local = Local();
  DuplicatedObject* self = store != nullptr && !local.IsNull() ? store->Find(local) : nullptr;
  StationLink* me = StationLink::Of(self);
  if (me == nullptr) return false;
  SelectionIteratorBase walk(&store->GetAllDOs());
  auto* kind = new ("ObjDupProtocol", 1200) IsAKindOfDOFilter(StationClassID());
  walk.SetFilter(kind);
  kind->ReleaseRef();
  for (walk.GotoStart(); !walk.EndReached(); walk.Next()) {
    StationLink* other = StationLink::Of(walk.GetCurrent());
    if (other != nullptr && other->GetMachineUID() == me->GetMachineUID() &&
        walk.GetCurrent()->GetHandle() < local)
      return false;
  }
  return true;
}

void ObjDupProtocol::FillStationURLs(ConnectionInfo& info) {
  Network* network = Network::GetInstance();
  if (network == nullptr) return;
  const uint32_t n = network->GetLocalURLCount();
  StationURL url;
  if (n > 0 && network->GetLocalURL(0, url) && url.GetFlag(2)) info.SetStationURL(0, url.GetURL());
  for (uint32_t i = 0; i < n; ++i) {
    if (network->GetLocalURL(i, url)) info.AddStationURL(url);
  }
}

}  // namespace Kit
