#include "ObjDupFixture.h"

#include "kit/Core/CallContext.h"
#include "kit/Core/Core.h"
#include "kit/Core/SystemError.h"
#include "kit/Core/Thread.h"
#include "kit/ObjDup/DOCore.h"
#include "kit/ObjDup/MethodIDGenerator.h"
#include "kit/Plugins/RootTransport.h"

namespace objdup_test {
namespace {

class StandIn : public Kit::RootDO {};

// A kit class whose own code comes with the session layer: a RootDO by
// another name.
class _DOC_StandIn : public Kit::_DOC_RootDO {
 public:
  _DOC_StandIn(uint32_t classId, const char* name) : _DOC_RootDO(classId), name_(name) {}
  Kit::DuplicatedObject* CreateDO() override { return new StandIn; }
  bool IsAKindOf(uint32_t classId) const override { return classId == GetClassID() || _DOC_RootDO::IsAKindOf(classId); }
  const char* GetClassName() const override { return name_; }

 private:
  const char* name_;
};

void RegisterStandIn(uint32_t classId, const char* name) {
  auto* d = new _DOC_StandIn(classId, name);
  if (Kit::DOClass::FindDOClass(classId) == d) d->Initialize();
}
void RegisterStation(uint32_t classId) { RegisterLinkedStation(classId); }
void RegisterSession(uint32_t classId) { RegisterStandIn(classId, "Session"); }

struct Lines : Kit::LogDevice {
  explicit Lines(std::vector<std::string>* out) : out(out) {}
  void Output(const Kit::LogEntry& entry) override { out->push_back(entry.GetText()); }
  std::vector<std::string>* out;
};

}  // namespace

uint32_t StationClass() { return Kit::DOCoreDDLDeclarations::Get().GetClassID(Kit::DOCoreDDLDeclarations::kStation); }
uint32_t SessionClass() { return Kit::DOCoreDDLDeclarations::Get().GetClassID(Kit::DOCoreDDLDeclarations::kSession); }
Kit::DOHandle Station(uint32_t serial) { return Kit::DOHandle::Make(StationClass(), serial); }
uint32_t LastError() { return Kit::SystemError::GetLastError(); }

TestPlayer* NewPlayer() {
  auto* p = static_cast<TestPlayer*>(Kit::DuplicatedObject::Create(TestPlayer::s_uiClassID, 0));
  if (p != nullptr && !p->Publish(0)) return nullptr;
  return p;
}

Kit::DuplicatedObject* NewAudited() {
  Kit::DuplicatedObject* o = Kit::DuplicatedObject::Create(TestAudited::s_uiClassID, 0);
  if (o != nullptr && !o->Publish(0)) return nullptr;
  return o;
}

TestPlayer* NewDuplica(uint32_t serial, uint32_t master) {
  auto* p = static_cast<TestPlayer*>(
      Kit::DOCore::CreateDuplicaInstance(Kit::DOHandle::Make(TestPlayer::s_uiClassID, serial), Station(master), 2));
  if (p != nullptr && !p->StartAddDuplica(nullptr, Station(master))) return nullptr;
  return p;
}

KitScope::KitScope(bool threads, void (*declarations)(), void (*session)(uint32_t), void (*station)(uint32_t)) {
  Kit::g_useThreads = threads ? 1 : 0;
  Kit::g_threadSafeOperation = threads ? 1 : 0;
  Kit::ProductFacade::SetNetworkStartupHook(declarations);
  Kit::DOCoreDDLDeclarations& core = Kit::DOCoreDDLDeclarations::Get();
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kStation, station != nullptr ? station : &RegisterStation);
  core.SetRegistration(Kit::DOCoreDDLDeclarations::kSession, session != nullptr ? session : &RegisterSession);
  Kit::SystemError::ClearLastError();
  facade_ = new Kit::ProductFacade(&components_);
}

KitScope::~KitScope() {
  objdup_test::StopKit(facade_);
  Kit::RootTransport::UseThreads(true);
  Kit::TraceLog::GetInstance()->SetFlags(0);
}

Kit::DuplicatedObject* KitScope::AddStation(uint32_t serial) {
  Kit::DuplicatedObject* station = Kit::DOCore::CreateDuplicaInstance(Station(serial), Station(serial), 2);
  if (station != nullptr && !station->StartAddDuplica(nullptr, 0)) {
    station->ForceDelete();
    return nullptr;
  }
  // The tests hand its messages in directly: no connection is made to it.
  if (auto* linked = dynamic_cast<LinkedStation*>(station)) linked->reachable = true;
  return station;
}

Kit::DuplicatedObject* KitScope::StartSession() {
  if (AddStation(1) == nullptr) return nullptr;
  Kit::LocalStationHandle::Set(Station(1));
  Kit::DuplicatedObject* session = Kit::DuplicatedObject::CreateWellKnownDO(Kit::g_hCoreSession);
  if (session == nullptr || !session->Publish(0)) return nullptr;
  return session;
}

std::vector<uint32_t> Handles(const Kit::Selection& selection) {
  std::vector<uint32_t> out;
  for (Kit::DOHandle h = selection.FindNextHandle(0); !h.IsNull(); h = selection.FindNextHandle(h)) out.push_back(h);
  return out;
}

::testing::AssertionResult StoreConsistent() {
  Kit::DuplicatedObjectStore* store = Kit::DuplicatedObjectStore::GetInstance();
  if (store == nullptr) return ::testing::AssertionFailure() << "no store";
  const Kit::Selection& masters = *store->GetSelection(Kit::DuplicatedObjectStore::kMasters);
  const Kit::Selection& duplicas = *store->GetSelection(Kit::DuplicatedObjectStore::kDuplicas);
  if (masters.GetCount() + duplicas.GetCount() != store->GetAllDOs().GetCount())
    return ::testing::AssertionFailure() << masters.GetCount() << " masters + " << duplicas.GetCount()
                                         << " duplicas != " << store->GetAllDOs().GetCount() << " DOs";
  for (uint32_t h : Handles(store->GetAllDOs())) {
    Kit::DuplicatedObject* o = store->Find(h);
    if (o == nullptr || o->GetHandle() != h) return ::testing::AssertionFailure() << std::hex << h << " keyed wrong";
    if (!o->IsInStore()) return ::testing::AssertionFailure() << std::hex << h << " not marked in the store";
    const bool inMasters = masters.Peek(h) == o, inDuplicas = duplicas.Peek(h) == o;
    if (inMasters == inDuplicas)
      return ::testing::AssertionFailure() << std::hex << h << " in masters " << inMasters << " and duplicas "
                                           << inDuplicas;
  }
  return ::testing::AssertionSuccess();
}

CapturedLog::CapturedLog(Kit::Log* log) : log(log) { log->SetDevice(new Lines(&lines)); }
CapturedLog::~CapturedLog() { log->SetDevice(new Kit::LogDeviceConsole); }

bool CapturedLog::Has(const std::string& text) const {
  for (const std::string& l : lines) {
    if (l.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace objdup_test
