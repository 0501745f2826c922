// A kit station for the kit's loopback tests: boots with its own disc and
// card, brings the network up, starts the kit through the engine glue (no
// threads, as skirmish runs it) and services it once a "frame" (10 ms).
//
//   kit_station [console flags] serve PORT SECONDS
//       an RUDP transport (stream type 3, port 1) on PORT that accepts
//       every connection and answers each protocol request: method 1 with
//       its value plus one, any other method with error 0x80010002; ends
//       when a request for method 0 arrives
//   kit_station [console flags] call PORT PEER:PEER_PORT VALUE
//       connects, calls method 1 with VALUE and method 2, and reports each
//       call's state, result and value
//   kit_station [console flags] ids
//       starts the kit with the object-duplication tests' declaration set in
//       the game's place, lists the class IDs, method IDs and well-known
//       handles, stops the kit, and does it all once more
//   kit_station [console flags] classes
//       the same with the game's own declaration set, as skirmish registers
//       it: every game class with its ID, datasets and method IDs, and the
//       well-known handles
//
// A request: [u8 protocol, u32 call ID, u32 method, u32 value]. A reply is
// the client protocol's: [u8 protocol, u8 1, u32 call ID, u32 value] or
// [u8 protocol, u8 0, u32 error, u32 call ID].
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/core/Clock.h"
#include "console/core/Console.h"
#include "console/net/NetDevice.h"
#include "kit/Core/BitStream.h"
#include "kit/Core/CallContext.h"
#include "kit/Core/ClientProtocol.h"
#include "kit/Core/MessageReader.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DataSet.h"
#include "net/ddl/GameDDL.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/PlayStation2/NetConfigEntry.h"
#include "kit/PlayStation2/PS2NetLayer.h"
#include "kit/PlayStation2/PS2Profile.h"
#include "kit/PlayStation2/TarnLink.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/EndPointEventHandler.h"
#include "kit/Plugins/Network.h"
#include "kit/Plugins/RUDPTransport.h"
#include "kit/Product/KitComponents.h"
#include "kit/Product/KitGlue.h"
#include "kit/Product/ProductFacade.h"
#include "kit/Session/SessionClockExtension.h"
#include "../objdup/ObjDupTestSet.h"

bool IsProgramFlag(const char*) { return false; }
const char* ProgramHelp() { return "serve|call PORT ... (see the source)"; }

namespace {

constexpr uint8_t kRudpType = 3;
constexpr uint8_t kProtocol = 0x7E;
constexpr uint32_t kUnknownMethod = 0x80010002u;

bool NetworkUp() {
  if (!PS2NetLayer::LoadConfigurationModules()) return false;
  PS2ProfileList list;
  const int n = PS2ProfileList::Read(&list, 0);
  PS2NetLayer::UnloadConfigurationModules();
  if (n < 1) return false;
  NetConfigEntry entry(list.GetProfile(0)->GetName(), list.GetProfile(0)->Entry().data.data());
  if (!PS2NetLayer::LoadProfileModules(entry) || PS2NetLayer::InterfaceUp(entry) != 0) return false;
  while (PS2NetLayer::GetInterfaceState(nullptr, 0) != console::net::kStateConnected) console::SpinHook();
  return Kit::TarnLink::Instance().Init() == 0;
}

// One frame: the kit's service pass, then the rest of 10 ms.
void Frame() {
  NetKitGlue::Service(0);
  Kit::Thread::Sleep(10);
}

bool Elapsed(uint64_t start, int seconds) {
  return console::ClockCycles() - start >= static_cast<uint64_t>(seconds) * console::kEeClockHz;
}

Kit::Buffer Packet(const std::initializer_list<uint32_t>& words, uint8_t protocol, int successByte) {
  Kit::Buffer b;
  Kit::BitStream s(&b);
  s.Write(protocol);
  if (successByte >= 0) s.Write(static_cast<uint8_t>(successByte));
  for (uint32_t w : words) s.Write(w);
  return b;
}

// The server's side: answers every request on its end point.
class Server : public Kit::EndPointEventHandler {
 public:
  void OnMessageReceived(Kit::EndPoint* endPoint, Kit::PacketIn* packet) override {
    Kit::Buffer payload = packet->GetPayload();
    Kit::BitStream s(&payload);
    uint8_t protocol = 0;
    uint32_t callId = 0, method = 0, value = 0;
    if (!s.Read(protocol) || !s.Read(callId) || !s.Read(method) || !s.Read(value) || protocol != kProtocol) {
      ++refused;
      return;
    }
    ++requests;
    if (method == 0) {
      quit = true;
    } else if (method == 1) {
      endPoint->Send(Packet({callId, value + 1}, kProtocol, 1), Kit::EndPoint::kSendReliable);
    } else {
      endPoint->Send(Packet({kUnknownMethod, callId}, kProtocol, 0), Kit::EndPoint::kSendReliable);
    }
  }
  void OnEndPointEvent(Kit::EndPoint*, uint32_t) override {}
  int requests = 0;
  int refused = 0;
  bool quit = false;
};

int Serve(uint16_t port, int seconds) {
  Server server;
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(&server);
  manager.AddTransport(&transport, true);
  Kit::RootTransport& root = Kit::Network::GetInstance()->GetRootTransport();
  if (!transport.Open(root, port, 1) || !root.StartListen(port)) return 1;
  std::printf("listening\n");
  std::fflush(stdout);
  const uint64_t start = console::ClockCycles();
  while (!server.quit && !Elapsed(start, seconds)) Frame();
  for (int i = 0; i < 30; ++i) Frame();  // the last acknowledgements
  transport.Close();
  root.StopListen(port);
  std::printf("serve: requests %d refused %d\n", server.requests, server.refused);
  return 0;
}

// The client protocol of the test: one u32 result.
class ValueProtocol : public Kit::ClientProtocol {
 public:
  ValueProtocol() : ClientProtocol("Value") {}
  uint32_t value = 0;

 protected:
  bool ExtractCallResults(Kit::MessageReader& reply, Kit::CallContext*) override { return reply.ReadUInt32(value); }
};

// The protocol's end point over an RUDP end point; replies come back to it.
class Caller : public Kit::ProtocolEndPoint, public Kit::EndPointEventHandler {
 public:
  Caller(ValueProtocol* protocol, Kit::EndPoint* endPoint) : protocol_(protocol), endPoint_(endPoint) {}
  Kit::Result Send(const Kit::Buffer& packet, uint32_t options) override { return endPoint_->Send(packet, options); }
  uint32_t GetConnectionId() const override { return endPoint_->GetConnectionID(); }
  void OnMessageReceived(Kit::EndPoint*, Kit::PacketIn* packet) override {
    Kit::Buffer payload = packet->GetPayload();
    Kit::BitStream s(&payload);
    Kit::BitStreamMessageReader reader(&s);
    uint8_t protocol = 0;
    if (!reader.ReadUInt8(protocol) || protocol != kProtocol ||
        !Kit::ClientProtocol::ProcessResponse(protocol_, reader, this)) {
      ++dropped;
    }
  }
  void OnEndPointEvent(Kit::EndPoint*, uint32_t) override {}
  int dropped = 0;

 private:
  ValueProtocol* protocol_;
  Kit::EndPoint* endPoint_;
};

// The protocol's broker: this protocol is never local, so it serves nothing.
class RemoteOnly : public Kit::ProtocolBroker {
 public:
  bool CallLocal(Kit::ClientProtocol*, Kit::CallContext* context, const Kit::Buffer&) override {
    return context->SetState(Kit::CallContext::kCallFailure, Kit::Result(false));
  }
};

// Sends a call of method with value and services the kit until it ends.
void Call(ValueProtocol& protocol, Kit::CallContext& call, uint32_t method, uint32_t value) {
  call.Start();
  call.RegisterCall();
  Kit::ClientProtocol::SendRMCMessage(&protocol, &call, Packet({call.GetCallId(), method, value}, kProtocol, -1));
  const uint64_t start = console::ClockCycles();
  while (call.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, 20)) Frame();
}

int CallRole(uint16_t port, const std::string& peer, uint32_t value) {
  Kit::RUDPTransport transport(kRudpType);
  Kit::ConnectionManager manager(static_cast<Kit::EndPointEventHandler*>(nullptr));
  manager.AddTransport(&transport, true);
  Kit::RootTransport& root = Kit::Network::GetInstance()->GetRootTransport();
  if (!transport.Open(root, port, 1) || !root.StartListen(port)) return 1;
  const size_t colon = peer.find(':');
  in_addr a{};
  if (colon == std::string::npos || ::inet_pton(AF_INET, peer.substr(0, colon).c_str(), &a) != 1) return 2;
  Kit::StationURL url("rudp:/");
  url.SetInetAddress(ntohl(a.s_addr), static_cast<uint16_t>(std::atoi(peer.c_str() + colon + 1)));
  url.SetStreamID(1);
  Kit::CallContext connect;
  Kit::EndPoint* endPoint = nullptr;
  if (!manager.Connect(&connect, nullptr, nullptr, {url}, &endPoint, 0)) return 1;
  const uint64_t start = console::ClockCycles();
  while (connect.GetState() == Kit::CallContext::kCallInProgress && !Elapsed(start, 20)) Frame();
  if (connect.GetState() != Kit::CallContext::kCallSuccess || endPoint == nullptr) {
    std::printf("call: connect failed\n");
    return 1;
  }
  ValueProtocol protocol;
  Caller caller(&protocol, endPoint);
  endPoint->SetEventHandler(&caller);
  protocol.SetEndPoint(&caller);
  RemoteOnly broker;
  protocol.SetRequestBroker(&broker);
  Kit::CallContext first, second;
  Call(protocol, first, 1, value);
  std::printf("call: method 1 state %d result 0x%08X value %u\n", first.GetState(), first.GetOutcome().GetCode(),
              protocol.value);
  Call(protocol, second, 2, value);
  std::printf("call: method 2 state %d result 0x%08X dropped %d\n", second.GetState(),
              second.GetOutcome().GetCode(), caller.dropped);
  endPoint->Send(Packet({0, 0, 0}, kProtocol, -1), Kit::EndPoint::kSendReliable);
  for (int i = 0; i < 30; ++i) Frame();
  endPoint->Disconnect();
  for (int i = 0; i < 100 && endPoint->IsDisconnecting(); ++i) Frame();
  transport.ReleaseEndPoint(endPoint);
  transport.Close();
  root.StopListen(port);
  return 0;
}

void ListIDs() {
  using Core = Kit::DOCoreDDLDeclarations;
  const Core& core = Core::Get();
  const std::pair<const char*, uint32_t> classes[] = {
      {"RootDO", core.GetClassID(Core::kRootDO)},
      {"Station", core.GetClassID(Core::kStation)},
      {"Session", core.GetClassID(Core::kSession)},
      {"IDGenerator", core.GetClassID(Core::kIDGenerator)},
      {"PromotionReferee", core.GetClassID(Core::kPromotionReferee)},
      {"SessionClock", Kit::SessionClockExtDDLDeclarations::Get().GetClassID()},
      {"VoiceChannel", Kit::VoiceChatExtDDLDeclarations::Get().GetVoiceChannelClassID()},
      {"TestAudited", objdup_test::_DO_TestAudited::s_uiClassID},
      {"TestPlayer", objdup_test::_DO_TestPlayer::s_uiClassID}};
  for (const auto& c : classes) std::printf("class %s %u\n", c.first, c.second);
  std::printf("first-user %u\nnext %u\n", Kit::DDLDeclarations::GetFirstUserClassID(),
              Kit::DDLDeclarations::GetNextClassID());
  const Kit::DOClassesTable* table = Kit::DOClassesTable::Get(false);
  for (uint32_t id = 0; table != nullptr && id < table->GetCapacity(); ++id) {
    if (const Kit::DOClass* d = table->GetClass(id)) std::printf("descriptor %u %s\n", id, d->GetClassName());
  }
  for (const char* name : {"AddDuplicaLocation", "DeleteDuplica", "RemoveFromCachedDuplicationSet",
                           "RequestIDRangeFromMaster", "RMCTestHit", "RMCTestMove", "RMCTestPing"})
    std::printf("method %s %u\n", name, Kit::MethodIDGenerator::GetID(name));
  const std::pair<const char*, const Kit::WKHandle*> handles[] = {
      {"PromotionReferee", &Kit::g_hPromotionReferee}, {"CoreSession", &Kit::g_hCoreSession},
      {"SessionClock", &Kit::g_hSessionClock},         {"TestMatch", &objdup_test::g_hTestMatch},
      {"TestLeader", &objdup_test::g_hTestLeader}};
  for (const auto& h : handles) std::printf("handle %s 0x%08X\n", h.first, h.second->GetHandle().GetValue());
}

// The game's classes as the registered descriptors hold them.
void ListGameClasses() {
  std::printf("first-user %u\nnext %u\n", Kit::DDLDeclarations::GetFirstUserClassID(),
              Kit::DDLDeclarations::GetNextClassID());
  for (size_t i = 0; i < kGameDDLClassCount; ++i) {
    const ddl::ClassInfo& c = kGameDDLClasses[i];
    const Kit::DOClass* d = Kit::DOClass::FindDOClass(*c.classId);
    std::printf("class %s %u base %s descriptor %s\n", c.name, *c.classId, c.base,
                d != nullptr ? d->GetClassName() : "none");
    for (uint8_t index = 1; d != nullptr && index != 0; ++index) {
      const Kit::DataSetDescriptor* dataset = d->GetDataSetDescriptor(index);
      if (dataset == nullptr) continue;
      // Declared by the class or one of its bases.
      const ddl::DataSetInfo* info = nullptr;
      for (const ddl::ClassInfo* k = &c; k != nullptr && info == nullptr;) {
        for (size_t j = 0; j < k->datasetCount; ++j) {
          if (k->datasets[j].index == index) info = &k->datasets[j];
        }
        const ddl::ClassInfo* base = nullptr;
        for (size_t j = 0; j < kGameDDLClassCount; ++j) {
          if (std::string(kGameDDLClasses[j].name) == k->base) base = &kGameDDLClasses[j];
        }
        k = base;
      }
      std::printf("dataset %s %u %s %s %s filters %zu%s\n", c.name, index, info ? info->name : "?",
                  info ? info->type : "?", info ? info->filters : "?", dataset->GetFilterCount(),
                  dataset->GetUpdateProtocol()->HasCustomUpdate() ? " extrapolated" : "");
    }
    for (size_t j = 0; j < c.methodCount; ++j) std::printf("method %s %s %u\n", c.name, c.methods[j], c.methodId(j));
  }
  for (size_t i = 0; i < kGameDDLHandleCount; ++i)
    std::printf("handle %s 0x%08X\n", kGameDDLHandles[i].name, kGameDDLHandles[i].handle->GetHandle().GetValue());
}

void RegisterGameDeclarations() {
  RegisterGameDDLDeclarations();
  Kit::RegisterExtensionDeclarations();
}

// Two starts of the kit as skirmish runs it, each listed.
int ListRole(bool game) {
  static Kit::KitComponents components;
  Kit::ProductFacade::SetNetworkStartupHook(game ? &RegisterGameDeclarations : &objdup_test::RegisterTestDeclarations);
  for (int run = 1; run <= 2; ++run) {
    if (!NetKitGlue::StartKit(&components)) return 1;
    std::printf("run %d\n", run);
    if (game) ListGameClasses();
    else ListIDs();
    NetKitGlue::StopKit();
  }
  std::printf("ids: done\n");
  return 0;
}

}  // namespace

// The object-duplication roles (KitDORoles.cpp).
void PrepareDOKit(bool game);
int DORole(const std::string& role, int argc, char** argv);

int EeMain(int argc, char** argv) {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  if (argc == 2 && std::string(argv[1]) == "ids") return ListRole(false);
  if (argc == 2 && std::string(argv[1]) == "classes") return ListRole(true);
  if (argc < 4) {
    std::fprintf(stderr, "usage: kit_station serve|call PORT ... | ids\n");
    return 2;
  }
  if (!NetworkUp()) {
    std::fprintf(stderr, "kit_station: the network did not come up\n");
    return 1;
  }
  // As skirmish runs the kit: one thread, no locks.
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  const std::string role = argv[1];
  const bool game = role.rfind("game_", 0) == 0;
  const bool objdup = role.rfind("do_", 0) == 0 || game;
  static Kit::KitComponents components;
  if (objdup) PrepareDOKit(game);
  if (!NetKitGlue::StartKit(objdup ? &components : nullptr)) return 1;
  const auto port = static_cast<uint16_t>(std::atoi(argv[2]));
  int status = 2;
  if (role == "serve") status = Serve(port, std::atoi(argv[3]));
  else if (role == "call" && argc >= 5) status = CallRole(port, argv[3], static_cast<uint32_t>(std::atoi(argv[4])));
  else if (objdup) status = DORole(role, argc, argv);
  Kit::CallContext stopped;
  NetKitGlue::GetFacade()->Terminate(&stopped);
  while (stopped.GetState() == Kit::CallContext::kCallInProgress) NetKitGlue::Service(0);
  std::printf("kit_station: stopped state %d\n", stopped.GetState());
  NetKitGlue::StopKit();
  return status;
}
