#include "ObjDupTestSet.h"

#include "kit/ObjDup/DOOperation.h"
#include "kit/ObjDup/MethodIDGenerator.h"

namespace objdup_test {

Kit::WKHandle g_hTestMatch;
Kit::WKHandle g_hTestLeader;

uint32_t _DO_TestAudited::s_uiClassID = 0;
uint32_t _DO_TestPlayer::s_uiClassID = 0;
std::vector<std::string>* TestPlayer::s_log = nullptr;
int TestPlayer::s_destroyed = 0;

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

bool _DO_TestPlayer::UpdateDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time) {
  auto* player = static_cast<_DO_TestPlayer*>(object);
  if (dataset == nullptr || dataset == &player->ds_state || dataset == &player->ds_position) return true;
  return _DO_TestAudited::UpdateDataSet(object, dataset, time);
}

bool _DO_TestPlayer::RefreshDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time) {
  auto* player = static_cast<_DO_TestPlayer*>(object);
  if (dataset == &player->ds_state || dataset == &player->ds_position) return false;
  return _DO_TestAudited::RefreshDataSet(object, dataset, time);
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
      moveId(Kit::MethodIDGenerator::GenerateID("RMCTestMove")) {}

Kit::DuplicatedObject* _DOC_TestPlayer::CreateDO() { return new ("TestPlayerDDL", 1) TestPlayer; }

bool _DOC_TestPlayer::IsAKindOf(uint32_t classId) const {
  return classId == _DO_TestPlayer::s_uiClassID || _DOC_TestAudited::IsAKindOf(classId);
}

void _DOC_TestPlayer::DeclareDataSets(bool release) {
  if (release) return;
  GetOrCreateDataSetDescriptor(1);
  GetOrCreateDataSetDescriptor(2);
}

}  // namespace objdup_test
