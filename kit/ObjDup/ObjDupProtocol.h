// The object-duplication protocol of a kit instance: it builds every DO
// message, sends messages towards stations (through their bundles while
// bundling is on, else directly), turns received packets into messages and
// queues each for its own processing job, and dispatches a message to the
// action of its type. kit/ObjDup/DOMessage.h lists the types; the payload
// of each is its type (u32) and then its fields, little-endian.
//
// Everything received is untrusted: a message is read with checked reads,
// a field that does not read ends its processing with a trace line, and a
// handle is resolved before anything touches a DO. Messages are counted by
// what became of them.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Result.h"
#include "kit/Core/String.h"
#include "kit/ObjDup/CallRegister.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DOMessage.h"
#include "kit/ObjDup/JoinPayloads.h"
#include "kit/Plugins/EndPointEventHandler.h"

namespace Kit {

class ConnectionInfo;
class DOTransportProtocol;
class DuplicatedObject;
class EndPoint;
class Job;
class Message;
class MigrationContext;
class RMCContext;

// The session layer's side of joining: the master's admission of a
// joining station, and the join job of a station that joins.
class JoinProcessing {
 public:
  virtual ~JoinProcessing() = default;
  // A JOIN_REQUEST arrived through endPoint.
  virtual void OnJoinRequest(EndPoint* endPoint, const JoinAuthentication& authentication,
                             const JoinIdentification& identification) = 0;
  // The transports are about to go: let go of every end point still held.
  virtual void ReleaseEndPoints() {}
};
class JoinJob {
 public:
  virtual ~JoinJob() = default;
  virtual void SetJoinResponse(uint8_t response) = 0;
  virtual void SetWelcome(DOHandle station, DOHandle master) = 0;
};

class ObjDupProtocol : public EndPointEventHandler {
 public:
  // Join option bit that asks for the run-time extension's data.
  static constexpr uint32_t kJoinParseTree = 4;
  static constexpr uint32_t kErrTransportNotFound = 0xE0030019u;
  static constexpr uint8_t kWelcome = 1;

  // What became of received messages.
  struct Counters {
    uint64_t received = 0;   // queued for processing
    uint64_t processed = 0;  // dispatched to their action
    uint64_t dropped = 0;    // refused by the transport, cut short, or nested too deep
    uint64_t unknown = 0;    // a type without an action
    uint64_t ignored = 0;    // dropped while the kit stops, from a faulty station, or while the store clears
    uint64_t sent = 0;       // handed to an end point or a bundle
  };

  // transport: the DO core's transport protocol (packets to messages and
  // back).
  explicit ObjDupProtocol(DOTransportProtocol* transport);
  ~ObjDupProtocol() override;

  // The current kit instance's protocol (the DO core's), or null.
  static ObjDupProtocol* GetInstance();

  // --- the end point's events
  void OnMessageReceived(EndPoint* endPoint, PacketIn* packet) override;
  void OnEndPointEvent(EndPoint* endPoint, uint32_t code) override;
  // A received buffer: made into a message (dropped when the transport
  // refuses it) and queued, from the end point's station or, without an
  // end point, from the local station.
  void ReceiveBuffer(EndPoint* endPoint, const Buffer& buffer);

  // --- building (each returns a new message the caller owns)
  Message* CreateMessage(uint32_t type);
  void DeleteMessage(Message* message);
  Message* CreateJoinRequest(const JoinAuthentication& authentication, const JoinIdentification& identification);
  Message* CreateJoinResponse(uint8_t response);
  Message* CreateUpdate(DOHandle object, uint8_t dataset);
  Message* CreateDelete(DOHandle object);
  Message* CreateAction(DOHandle object, uint32_t methodId);
  Message* CreateCallOutcome(uint32_t callId, uint32_t outcome);
  Message* CreateEOS(DOHandle station);
  // Registers the call first (its call ID), then writes it.
  Message* CreateRMCCall(RMCContext* context);
  Message* CreateRMCResponse(uint32_t callId);
  Message* CreateRoute(DOHandle target, const Message& routed);
  Message* CreateFetch(uint32_t callId, DOHandle object);
  Message* CreateDOProtocolMessage();
  // Registers the migration, then its DO-protocol request.
  Message* CreateMigrationRequest(MigrationContext* context);

  // --- sending
  // Under the scheduler lock: through the station's bundle while bundling
  // is on, else straight to its end point. The message stays the caller's.
  Result Send(DuplicatedObject* station, const Message& message, uint32_t options);
  // The message as a packet (checksum, compression, encryption) to
  // endPoint.
  Result SendDirect(EndPoint* endPoint, const Message& message, uint32_t options);
  // An EOS for station, queued behind everything received so far.
  void QueueEOS(DOHandle station);
  // The most the transport protocol adds to a message.
  uint32_t GetTransportOverhead() const;

  // --- receiving
  // Stamps message (reception time, source station, end point) and queues
  // its processing job; atFront: ahead of the jobs already ready. depth:
  // how deep in bundles the message was found.
  void QueueReceivedMessage(Message* message, DOHandle source, EndPoint* endPoint, bool atFront);
  // The processing of one message (its job's run): false when another job
  // took the message over or the job waits for a connection.
  bool ProcessMessage(Job* job, Message* message);
  // Reads a message positioned after its type: the description into text
  // when given, the receiver's action when process is set. False when the
  // message was taken over (a postponed call) or the type has no action.
  bool Dispatch(Message& message, uint32_t type, bool process, String* text);
  // The message's description (read again from its start).
  void Describe(Message& message, String& text);
  void ProcessDOProtocolMessage(Message& message);

  // --- listening
  bool Start();
  bool ListenOnWellKnownPort();
  bool ListenOnAnyPort();
  void Stop();
  bool IsListening() const { return listeningWellKnown_ || listeningAny_; }
  bool ShouldListenOnWellKnownPort();
  uint16_t GetWellKnownPort() const { return wellKnownPort_; }
  uint16_t GetAnyPort() const { return anyPort_; }
  void FillStationURLs(ConnectionInfo& info);
  static uint32_t GetBundleMessageType() { return kDOMessageBundle; }

  // --- joining (the session layer's)
  void SetJoinProcessing(JoinProcessing* processing) { joinProcessing_ = processing; }
  JoinProcessing* GetJoinProcessing() const { return joinProcessing_; }
  void SetJoinJob(JoinJob* job) { joinJob_ = job; }
  JoinJob* GetJoinJob() const { return joinJob_; }
  uint32_t GetLocalJoinOptions() const { return localJoinOptions_; }
  void SetLocalJoinOptions(uint32_t options) { localJoinOptions_ = options; }
  uint32_t GetAcceptedJoinOptions() const { return acceptedJoinOptions_; }

  CallRegister& GetCallRegister() { return callRegister_; }
  DOTransportProtocol* GetTransportProtocol() const { return transport_; }
  const Counters& GetCounters() const { return counters_; }

 private:
  // The receivers' actions, by type; each answers whether the message is
  // finished with.
  bool OnJoinRequest(Message& m, bool process, String* text);
  bool OnJoinResponse(Message& m, bool process, String* text);
  bool OnUpdate(Message& m, bool process, String* text);
  bool OnDelete(Message& m, bool process, String* text);
  static bool MayDelete(DuplicatedObject& o, DOHandle from);
  bool OnAction(Message& m, bool process, String* text);
  bool OnCallOutcome(Message& m, bool process, String* text);
  bool OnRMCCall(Message& m, bool process, String* text);
  bool OnRMCResponse(Message& m, bool process, String* text);
  bool OnRoute(Message& m, bool process, String* text);
  bool OnFetch(Message& m, bool process, String* text);
  bool OnBundle(Message& m, bool process, String* text);
  bool OnDOProtocol(Message& m, bool process, String* text);
  bool OnEOS(Message& m, bool process, String* text);
  // A message cut short or holding what it may not: traced and counted.
  bool Refuse(const Message& m, const char* why);

  DOTransportProtocol* transport_;
  CallRegister callRegister_;
  bool listeningAny_ = false;
  bool listeningWellKnown_ = false;
  uint32_t context_ = 0;
  JoinJob* joinJob_ = nullptr;
  JoinProcessing* joinProcessing_ = nullptr;
  uint32_t localJoinOptions_ = 0;
  uint32_t acceptedJoinOptions_ = 7;
  uint16_t wellKnownPort_ = 0;
  uint16_t anyPort_ = 0;
  Counters counters_;
};

// How deep bundles and ROUTEs hold one another in a message's payload
// (after its header): 0 for any other type; stops counting past limit.
uint32_t GetDONestingDepth(const uint8_t* payload, uint32_t size, uint32_t limit);

}  // namespace Kit
