#include "ObjDupTestSet.h"

#include "kit/Core/Thread.h"
#include "kit/Core/Log.h"
#include "kit/Core/Time.h"
#include "kit/Product/KitComponents.h"
#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/DuplicatedObjectStore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Plugins/Transport.h"

namespace objdup_test {

Kit::WKHandle g_hTestMatch;
Kit::WKHandle g_hTestLeader;

uint32_t _DO_TestAudited::s_uiClassID = 0;
uint32_t _DO_TestPlayer::s_uiClassID = 0;
std::vector<std::string>* TestPlayer::s_log = nullptr;
int TestPlayer::s_destroyed = 0;
int TestPlayer::s_hits = 0;
int TestPlayer::s_moves = 0;
int TestPlayer::s_postponeRuns = 0;
int TestPlayer::s_pings = 0;

TestDDLDeclarations& TestDDLDeclarations::Get() {
  static TestDDLDeclarations set;
  return set;
}

void TestDDLDeclarations::RegisterClasses() {
  // The registrations run in name order; the offsets give the IDs.
  classes_[0].registerClass = &_DO_TestAudited::RegisterClass;
  classes_[1].registerClass = &_DO_TestPlayer::RegisterClass;
  AssignClassIDs(classes_, 2, kSpan);
  g_hTestMatch.Register(_DO_TestAudited::s_uiClassID);
  g_hTestLeader.Register(_DO_TestPlayer::s_uiClassID);
}

void RegisterTestDeclarations() {
  TestDDLDeclarations::Get().Register();
  Kit::RegisterExtensionDeclarations();
}

void _DO_TestAudited::RegisterClass(uint32_t classId) {
  s_uiClassID = classId;
  Kit::RegisterDescriptor<_DOC_TestAudited>(classId);
}

void _DO_TestPlayer::RegisterClass(uint32_t classId) {
  s_uiClassID = classId;
  Kit::RegisterDescriptor<_DOC_TestPlayer>(classId);
}

namespace {

_DO_TestPlayer* Player(Kit::DuplicatedObject* o) { return static_cast<_DO_TestPlayer*>(o); }
const Kit::DataSetSlot kPlayerSlots[] = {
    {1, [](Kit::DuplicatedObject* o) -> Kit::DataSetBase* { return &Player(o)->ds_state; }},
    {2, [](Kit::DuplicatedObject* o) -> Kit::DataSetBase* { return &Player(o)->ds_position; }},
    {3, [](Kit::DuplicatedObject* o) -> Kit::DataSetBase* { return &Player(o)->ds_motion; }},
};
constexpr size_t kPlayerSlotCount = sizeof(kPlayerSlots) / sizeof(kPlayerSlots[0]);
using PlayerChain = Kit::DataSetChain<_DO_TestAudited>;

}  // namespace

void _DO_TestPlayer::AddDataSetsToMessage(Kit::DuplicatedObject* o, Kit::DOHandle station, Kit::Message* m) {
  PlayerChain::AddAll(s_uiClassID, kPlayerSlots, kPlayerSlotCount, o, station, m);
}

void _DO_TestPlayer::ExtractDataSetsFromMessage(Kit::DuplicatedObject* o, Kit::Message* m) {
  PlayerChain::ExtractAll(s_uiClassID, kPlayerSlots, kPlayerSlotCount, o, m);
}

bool _DO_TestPlayer::ExtractDataSetUpdate(Kit::DuplicatedObject* o, Kit::Message* m, uint8_t index) {
  return PlayerChain::ExtractUpdate(s_uiClassID, kPlayerSlots, kPlayerSlotCount, o, m, index);
}

bool _DO_TestPlayer::UpdateDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time) {
  return PlayerChain::Update(s_uiClassID, kPlayerSlots, kPlayerSlotCount, object, dataset, time);
}

bool _DO_TestPlayer::RefreshDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time) {
  return PlayerChain::Refresh(s_uiClassID, kPlayerSlots, kPlayerSlotCount, object, dataset, time);
}

namespace {

void Note(const char* hook, Kit::DOOperation* operation) {
  if (TestPlayer::s_log != nullptr) TestPlayer::s_log->push_back(std::string(hook) + " " + operation->GetName());
}

}  // namespace

void TestPlayer::NotifyDataSetOperation(Kit::DOOperation* operation, bool after) {
  Note(after ? "datasets after" : "datasets before", operation);
}
void TestPlayer::OnOperationBegin(Kit::DOOperation* operation) { Note("begin", operation); }
void TestPlayer::OnOperationExecuted(Kit::DOOperation* operation) { Note("executed", operation); }
void TestPlayer::OnOperationEnd(Kit::DOOperation* operation) { Note("end", operation); }

Kit::DuplicatedObject* _DOC_TestAudited::CreateDO() { return new ("TestAuditedDDL", 1) TestAudited; }

bool _DOC_TestAudited::IsAKindOf(uint32_t classId) const {
  return classId == _DO_TestAudited::s_uiClassID || _DOC_RootDO::IsAKindOf(classId);
}

_DOC_TestPlayer::_DOC_TestPlayer(uint32_t classId)
    : DOClassTemplate(classId),
      hitId(Kit::MethodIDGenerator::GenerateID("RMCTestHit")),
      moveId(Kit::MethodIDGenerator::GenerateID("RMCTestMove")),
      pingId(Kit::MethodIDGenerator::GenerateID("RMCTestPing")) {}

Kit::DuplicatedObject* _DOC_TestPlayer::CreateDO() { return new ("TestPlayerDDL", 1) TestPlayer; }

bool _DOC_TestPlayer::IsAKindOf(uint32_t classId) const {
  return classId == _DO_TestPlayer::s_uiClassID || _DOC_TestAudited::IsAKindOf(classId);
}

void _DOC_TestPlayer::DeclareDataSets(bool release) {
  if (release) return;
  Kit::DeclareDataSet(this, 1, new Kit::BasicUpdateProtocol<DDTestState>);
  Kit::DeclareDataSet(this, 2, new Kit::BasicUpdateProtocol<DDTestPosition>);
  Kit::DeclareDataSet(this, 3, new Kit::DDExPos3Protocol);
}

// --- the remote methods, as the generated code calls them

int32_t TestPlayer::RMCTestHit(int32_t damage) {
  ++s_hits;
  Kit::CallMethodOperation* call = Kit::CallMethodOperation::GetCurrent();
  if (call != nullptr && (damage < 0 || s_postponeRuns > 0)) {
    if (damage >= 0) --s_postponeRuns;
    call->Postpone(damage < 0 ? static_cast<uint32_t>(-damage) : 1);
    return ds_state.health;
  }
  ds_state.health -= damage;
  return ds_state.health;
}

void TestPlayer::RMCTestMove(int16_t x, int16_t y, int16_t z) {
  ++s_moves;
  ds_position.x = x;
  ds_position.y = y;
  ds_position.z = z;
}

bool _DOC_TestPlayer::DispatchCallMethod(Kit::CallMethodOperation* call) {
  auto* player = static_cast<TestPlayer*>(call->GetTargetObject());
  Kit::Message* in = call->GetCallMessage();
  if (call->GetMethodID() == hitId) {
    int32_t damage = 0;
    if (!in->ExtractInt32(damage)) return false;
    const int32_t health = player->RMCTestHit(damage);
    return call->GetResponseMessage()->AddInt32(health);
  }
  if (call->GetMethodID() == moveId) {
    int16_t x = 0, y = 0, z = 0;
    if (!in->ExtractInt16(x) || !in->ExtractInt16(y) || !in->ExtractInt16(z)) return false;
    player->RMCTestMove(x, y, z);
    call->GetResponseMessage();
    return true;
  }
  if (call->GetMethodID() == pingId) {
    player->RMCTestPing();
    call->GetResponseMessage();
    return true;
  }
  return _DOC_TestAudited::DispatchCallMethod(call);
}

bool _DOC_TestPlayer::ExtractRMCResponse(Kit::RMCContext* context) {
  Kit::Message* reply = context->GetResponseMessage();
  if (context->GetMethodID() == hitId) return reply->ExtractInt32(*static_cast<int32_t*>(context->GetOutParameter(0)));
  if (context->GetMethodID() == moveId || context->GetMethodID() == pingId) return true;
  return _DOC_TestAudited::ExtractRMCResponse(context);
}

// --- the linked station

namespace {

class _DOC_LinkedStation : public Kit::_DOC_RootDO {
 public:
  explicit _DOC_LinkedStation(uint32_t classId) : _DOC_RootDO(classId) {}
  Kit::DuplicatedObject* CreateDO() override { return new ("LinkedStation", 1) LinkedStation; }
  bool IsAKindOf(uint32_t classId) const override { return classId == GetClassID() || _DOC_RootDO::IsAKindOf(classId); }
  const char* GetClassName() const override { return "Station"; }
};

class SessionStandIn : public Kit::RootDO {};

class _DOC_SessionStandIn : public Kit::_DOC_RootDO {
 public:
  explicit _DOC_SessionStandIn(uint32_t classId) : _DOC_RootDO(classId) {}
  Kit::DuplicatedObject* CreateDO() override { return new ("SessionStandIn", 1) SessionStandIn; }
  bool IsAKindOf(uint32_t classId) const override { return classId == GetClassID() || _DOC_RootDO::IsAKindOf(classId); }
  const char* GetClassName() const override { return "Session"; }
};

}  // namespace

void RegisterSessionStandIn(uint32_t classId) {
  auto* d = new _DOC_SessionStandIn(classId);
  if (Kit::DOClass::FindDOClass(classId) == d) d->Initialize();
}

void RegisterLinkedStation(uint32_t classId) {
  auto* d = new _DOC_LinkedStation(classId);
  if (Kit::DOClass::FindDOClass(classId) == d) d->Initialize();
}

LinkedStation::~LinkedStation() {
  SetEndPoint(nullptr);
  Kit::UpdateContextTable::Delete(contexts_);
}

void LinkedStation::SetEndPoint(Kit::EndPoint* endPoint) {
  if (endPoint == endPoint_) return;
  if (endPoint != nullptr) endPoint->AcquireReference();
  if (endPoint_ != nullptr) endPoint_->GetTransport()->ReleaseEndPoint(endPoint_);
  endPoint_ = endPoint;
}

bool LinkedStation::SendMessage(Kit::Message* message, bool reliable) {
  Kit::ObjDupProtocol* protocol = Kit::ObjDupProtocol::GetInstance();
  if (message == nullptr || protocol == nullptr) return false;
  ++sends;
  lastReliable = reliable;
  if (const Kit::Buffer* b = message->GetBuffer(); b != nullptr && b->GetSize() >= Kit::Message::kHeaderSize + 4) {
    const uint8_t* p = b->GetData() + Kit::Message::kHeaderSize;
    const uint32_t type = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    // An update: the type, the DO's handle, the dataset's index.
    const bool update = type == Kit::kDOUpdate && b->GetSize() >= Kit::Message::kHeaderSize + 9;
    sent.push_back({type, update ? p[8] : uint8_t{0}});
  }
  if (silent) return true;
  if (GetHandle() == Kit::LocalStationHandle::Get()) {
    // A message to this station is received here, as its own copy.
    Kit::Message* copy = protocol->CreateMessage(0);
    copy->Reset();
    copy->AddMessage(*message);
    protocol->QueueReceivedMessage(copy, GetHandle(), nullptr, false);
    return true;
  }
  if (endPoint_ == nullptr) return false;
  return protocol->Send(this, *message, reliable ? Kit::EndPoint::kSendReliable : 0).IsSuccess();
}

bool LinkedStation::IsEndPointFaulty() const { return endPoint_ != nullptr && endPoint_->IsFaulty(); }

bool LinkedStation::IsConnected() const {
  return reachable || GetHandle() == Kit::LocalStationHandle::Get() ||
         (endPoint_ != nullptr && endPoint_->IsConnected());
}

void DeleteEveryDO() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return;
  for (int pass = 0; pass < 4 && store->GetAllDOs().GetCount() > 0; ++pass) {
    std::vector<uint32_t> left;
    const Kit::Selection& all = store->GetAllDOs();
    for (Kit::DOHandle h = all.FindNextHandle(0); !h.IsNull(); h = all.FindNextHandle(h)) left.push_back(h);
    for (auto it = left.rbegin(); it != left.rend(); ++it) {
      if (Kit::DuplicatedObject* o = store->Find(*it)) o->ForceDelete();
    }
  }
}

// Off the EE thread the console's clock stands still, so the teardown's
// own time-outs (a store that will not clear gives up after 20 s) would
// never pass: while the kit stops, each reading steps 100 ms on.
class SteppingClock : public Kit::ClockSource {
 public:
  explicit SteppingClock(Kit::Time from) : ms_(from.GetValue()) {}
  Kit::Time GetTime() override { return Kit::Time(ms_ += 100); }

 private:
  int64_t ms_;
};

Kit::ProductFacade* StartKit(void (*registerDeclarations)()) {
  Kit::g_useThreads = 0;
  Kit::g_threadSafeOperation = 0;
  Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kCritical + 1);
  Kit::ProductFacade::SetNetworkStartupHook(registerDeclarations);
  Kit::DOCoreDDLDeclarations& core = Kit::DOCoreDDLDeclarations::Get();
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kStation, &RegisterLinkedStation);
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kSession, &RegisterSessionStandIn);
  static Kit::KitComponents components;
  return new Kit::ProductFacade(&components);
}

void StopKit(Kit::ProductFacade* facade) {
  DeleteEveryDO();
  Kit::LocalStationHandle::Set(0);
  SteppingClock clock(Kit::Time::GetTime());
  Kit::InstallClock(&clock);
  Kit::CallContext stopped;
  if (facade->IsValid() && facade->Terminate(&stopped)) stopped.Wait(0xFFFFFFFFu);
  delete facade;
  Kit::InstallClock(nullptr);
  Kit::DOCoreDDLDeclarations& core = Kit::DOCoreDDLDeclarations::Get();
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kStation, nullptr);
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kSession, nullptr);
  Kit::ProductFacade::SetNetworkStartupHook(nullptr);
  // The next kit registers its own sets: one left linked would take its
  // class IDs ahead of them.
  Kit::DDLDeclarations::UnregisterAll();
  Kit::g_useThreads = 1;
  Kit::g_threadSafeOperation = 1;
}

}  // namespace objdup_test
