// A declaration set for the object-duplication tests, shaped as the game's
// generated classes are: a DDLDeclarations set (the game's, not a kit set)
// whose registration gives two classes their IDs and descriptors and binds
// two well-known handles.
//
//   TestAudited (offset 0): derived from RootDO, no datasets, no methods
//   TestPlayer  (offset 1): derived from TestAudited, datasets ds_state (1),
//               ds_position (2) and the extrapolated ds_motion (3), methods
//               "RMCTestHit" (damage: i32, returns the health left: i32;
//               a negative damage postpones the call by -damage ms every
//               time, so that it never answers), "RMCTestMove" (x, y, z:
//               i16, returns nothing) and "RMCTestPing" (no arguments, returns
//               nothing)
//
// LinkedStation stands in for the session layer's station class: a RootDO
// that reaches its station through one end point.
//
// The span is 3. TestPlayer's hooks write what they see to a log the test
// hands in, so that the order of an operation's steps shows.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kit/ObjDup/CallMethodOperation.h"
#include "kit/ObjDup/DDLDeclarations.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/ObjDup/Extrapolation.h"
#include "kit/ObjDup/RootDO.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/UpdateContext.h"
#include "kit/ObjDup/WKHandle.h"
#include "kit/Product/ProductFacade.h"

namespace objdup_test {

extern Kit::WKHandle g_hTestMatch;   // a TestAudited
extern Kit::WKHandle g_hTestLeader;  // a TestPlayer

class TestDDLDeclarations : public Kit::DDLDeclarations {
 public:
  static constexpr uint32_t kSpan = 3;
  static TestDDLDeclarations& Get();

 protected:
  void RegisterClasses() override;

 private:
  TestDDLDeclarations() : DDLDeclarations(false) {}
  Kit::DDLClass classes_[2] = {{"TestAudited", 0}, {"TestPlayer", 1}};
};

// The start-up hook of a station with the test set: it first, then the
// kit's extension sets.
void RegisterTestDeclarations();

class _DO_TestAudited : public Kit::RootDO {
 public:
  static uint32_t s_uiClassID;
  static void RegisterClass(uint32_t classId);
  bool IsACoreDO() const override { return false; }
  bool IsAGlobalDO() const override { return true; }

 protected:
  _DO_TestAudited() { SetClassID(s_uiClassID); }
};

class TestAudited : public _DO_TestAudited {};

struct DDTestState : Kit::DataSetBase {
  int32_t health = 100;
  bool Write(Kit::Message& m) const { return m.AddInt32(health); }
  bool Read(Kit::Message& m) { return m.ExtractInt32(health); }
};
struct DDTestPosition : Kit::DataSetBase {
  int16_t x = 0, y = 0, z = 0;
  bool Write(Kit::Message& m) const { return m.AddInt16(x) && m.AddInt16(y) && m.AddInt16(z); }
  bool Read(Kit::Message& m) { return m.ExtractInt16(x) && m.ExtractInt16(y) && m.ExtractInt16(z); }
};

class _DO_TestPlayer : public TestAudited {
 public:
  static uint32_t s_uiClassID;
  static void RegisterClass(uint32_t classId);
  static void AddDataSetsToMessage(Kit::DuplicatedObject* object, Kit::DOHandle station, Kit::Message* message);
  static void ExtractDataSetsFromMessage(Kit::DuplicatedObject* object, Kit::Message* message);
  static bool ExtractDataSetUpdate(Kit::DuplicatedObject* object, Kit::Message* message, uint8_t index);
  static bool UpdateDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time);
  static bool RefreshDataSet(Kit::DuplicatedObject* object, Kit::DataSetBase* dataset, const Kit::Time& time);

  DDTestState ds_state;
  DDTestPosition ds_position;
  Kit::DDExPos3 ds_motion;

 protected:
  _DO_TestPlayer() { SetClassID(s_uiClassID); }
};

class TestPlayer : public _DO_TestPlayer {
 public:
  // Where the hooks write; null writes nothing.
  static std::vector<std::string>* s_log;
  // Counts destructions.
  static int s_destroyed;
  ~TestPlayer() override { ++s_destroyed; }

  bool ApproveFaultRecovery() override { return approveFaultRecovery; }
  // The other's serial, so that a test sees which DO was asked.
  float GetDistanceTo(Kit::DuplicatedObject* other) override {
    return static_cast<float>(other->GetHandle().GetSerial());
  }
  void NotifyDataSetOperation(Kit::DOOperation* operation, bool after) override;
  void OnOperationBegin(Kit::DOOperation* operation) override;
  void OnOperationExecuted(Kit::DOOperation* operation) override;
  void OnOperationEnd(Kit::DOOperation* operation) override;

  bool approveFaultRecovery = false;

  // The remote methods.
  int32_t RMCTestHit(int32_t damage);
  void RMCTestMove(int16_t x, int16_t y, int16_t z);
  void RMCTestPing() { ++s_pings; }
  static int s_pings;
  // The methods' runs in this process, postponed ones included.
  static int s_hits;
  static int s_moves;
  // The next runs of RMCTestHit that postpone by 1 ms.
  static int s_postponeRuns;
};

class _DOC_TestAudited : public Kit::DOClassTemplate<_DO_TestAudited, Kit::_DOC_RootDO> {
 public:
  explicit _DOC_TestAudited(uint32_t classId) : DOClassTemplate(classId) {}
  Kit::DuplicatedObject* CreateDO() override;
  bool IsAKindOf(uint32_t classId) const override;
  const char* GetClassName() const override { return "TestAudited"; }
};

class _DOC_TestPlayer : public Kit::DOClassTemplate<_DO_TestPlayer, _DOC_TestAudited> {
 public:
  explicit _DOC_TestPlayer(uint32_t classId);
  Kit::DuplicatedObject* CreateDO() override;
  bool IsAKindOf(uint32_t classId) const override;
  const char* GetClassName() const override { return "TestPlayer"; }
  void DeclareDataSets(bool release) override;
  bool DispatchCallMethod(Kit::CallMethodOperation* call) override;
  bool ExtractRMCResponse(Kit::RMCContext* context) override;

  uint32_t hitId;
  uint32_t moveId;
  uint32_t pingId;
};

// A station DO linked to its station by one end point (none for the local
// station, whose messages are delivered here).
class LinkedStation : public Kit::RootDO, public Kit::StationLink {
 public:
  ~LinkedStation() override;
  bool IsACoreDO() const override { return true; }
  bool SendMessage(Kit::Message* message, bool reliable) override;
  Kit::EndPoint* GetEndPoint() const override { return endPoint_; }
  bool IsEndPointFaulty() const override;
  bool IsConnected() const override;
  uint16_t GetState() const override { return state; }
  void SetEOSReceived() override { eos_ = true; }
  Kit::UpdateContextTable& GetUpdateContexts() override { return Kit::UpdateContextTable::Use(contexts_); }
  float GetObserverDistance(Kit::DOHandle) override { return -1.0f; }
  uint32_t GetMachineUID() const override { return 0; }

  // Holds a reference on endPoint while it is the station's.
  void SetEndPoint(Kit::EndPoint* endPoint);
  bool IsEOSReceived() const { return eos_; }
  // Takes every message and drops it: a station that never answers.
  bool silent = false;
  uint16_t state = kParticipating;
  // Counts as connected without an end point: a station that the tests
  // hand messages from directly.
  bool reachable = false;
  // Messages handed on towards the station; whether the last went reliably.
  int sends = 0;
  bool lastReliable = false;
  // Each message handed on, in order, so that a test sees what a station
  // was sent first: its type (the payload's first word) and, for an
  // update, the dataset's index.
  struct Sent {
    uint32_t type;
    uint8_t dataset;
    bool operator==(const Sent&) const = default;
  };
  std::vector<Sent> sent;

 private:
  Kit::EndPoint* endPoint_ = nullptr;
  Kit::UpdateContextTable* contexts_ = nullptr;
  bool eos_ = false;
};

// The station class's registration (the DO core's Station), and a session
// class that is a RootDO by another name.
void RegisterLinkedStation(uint32_t classId);
void RegisterSessionStandIn(uint32_t classId);

// Deletes every DO of the store, last made first, in up to four passes (a DO
// still referenced stays, and whoever kept it sees the leak).
void DeleteEveryDO();

// Deletes every DO, stops the kit and deletes its facade, and puts the
// process's kit settings back: no station or session registration, no
// network start-up hook, threads on.
// A single-threaded kit with the linked stations and the session stand-in,
// the network start-up hook registering the declarations; quiet below
// critical reports. Check IsValid on the result.
Kit::ProductFacade* StartKit(void (*registerDeclarations)());
void StopKit(Kit::ProductFacade* facade);

}  // namespace objdup_test
