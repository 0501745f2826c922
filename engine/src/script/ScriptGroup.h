// Script groups: the compiled classes of one package, read from "bscripts"
// chunks in time-sliced steps (ScriptGroupLoader) and linked: parents,
// state-entry and dispatch tables, type resolution, code fix-ups, initial
// values, attach lists and native binding. A group lives while its first
// class is referenced; its other classes live and die with it.
#pragma once
#include <cstdint>
#include <vector>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/RefObject.h"
#include "platform/LoadRequest.h"
#include "platform/ResourceType.h"
#include "script/ScriptClass.h"
#include "script/ScriptPackage.h"

namespace vrk {

struct ScriptGroup {
  RefPtr<ScriptPackage> package;
  Array<console::Ptr32<ScriptClass>> classes{kScriptTypeCategory};  // in file order
  // The listed referenced classes, and the first class of every other
  // group the object table points into (which keeps those groups loaded).
  Array<RefPtr<ScriptClass>> referenced{kScriptTypeCategory};
  // Set while Destroy runs: a class of the group whose last reference goes
  // meanwhile is left for Destroy to delete.
  uint8_t destroying = 0;

  // A new empty group of package (a block of a fixed-size pool, memory
  // category Script Type); null when memory runs out.
  static ScriptGroup* Create(ScriptPackage* package);
  // Stops the objects of every class, unbinds the classes, puts their
  // package entries back to placeholders and deletes them (a class someone
  // still holds is left as an empty record that dies with its last
  // reference), releases the references and frees the group.
  static void Destroy(ScriptGroup* group);
};

// Reads one "bscripts" body in time-sliced steps (GetStatus): header, object
// table, class records, then the six link steps of each class. The body is
// untrusted: every count, index, offset and code word is checked, and a
// group failing a check is refused with a report and destroyed (GetResult
// gives null). GetResult hands over the group's first class (the group
// lives while that class is referenced); when the group's key class exists
// already, it gives the existing group's first class instead.
class ScriptGroupLoader : public ::LoadRequest {
 public:
  // The budget of one step in microseconds (checked inside long loops).
  static constexpr uint32_t kDefaultBudget = 295000;
  // Header bytes waited for before the header is read.
  static constexpr uint32_t kHeaderLookahead = 1024;
  // A part larger than this is not waited for in full (it could never be
  // buffered in the stream's window); its reads wait on the stream.
  static constexpr uint32_t kMaxLookahead = 0x10000;

  explicit ScriptGroupLoader(ResourceInput& input);
  // Destroys a group that was not handed over.
  ~ScriptGroupLoader() override;

  int32_t GetStatus() override;
  RefObject* GetResult() override;

  // The budget of every loader's steps; 0 makes every budget check stop
  // the step (for tests of the resumption).
  static void SetBudget(uint32_t microseconds) { s_budget = microseconds; }
  static uint32_t GetBudget() { return s_budget; }

  // Progress, for tests and diagnostics.
  int GetState() const { return state_; }
  int GetSubStep() const { return subStep_; }
  int GetClassIndex() const { return classIndex_; }
  // Dispatch entries read so far for the current class.
  uint32_t GetSlotsRead() const { return slotsRead_; }

 private:
  int32_t StepHeader();
  int32_t StepObjectTable();
  int32_t StepRecords();
  int32_t StepLinks();
  // Runs the current link sub-step; false when the budget stopped it early.
  bool RunSubStep(ScriptClass* cls);

  bool ReadRecord(ScriptClass* cls);
  bool ReadType(ScriptType& type, int depth);
  bool ReadVariable(ScriptVariable& v, bool named);
  bool LinkTables(ScriptClass* cls);
  bool LinkDispatch(ScriptClass* cls);
  bool LinkTypes(ScriptClass* cls);
  bool ReadIndexList(Array<ScriptVariable>& vars);
  bool ReadResolution(ScriptType& type);
  bool LinkCode(ScriptClass* cls);
  bool ApplyFixups(ScriptClass* cls, ScriptFunction& f, std::vector<uint8_t>& tags);
  bool VerifyCode(const ScriptFunction& f, const std::vector<uint8_t>& tags);
  bool ReadInitialValues(ScriptClass* cls);
  bool ReadInitial(ScriptClass* cls, ScriptVariable& v);
  bool Bind(ScriptClass* cls);
  bool CheckLayout(ScriptClass* cls);
  // The native type code and attach lists refer to through cls.
  NativeType* NativeTypeOf(const ScriptClass* cls) const;
  bool IsRefused(const ScriptClass* cls) const;
  bool FunctionRef(ScriptClass* cls, ScriptFunction** out);
  bool ObjectEntry(ScriptClass** out);

  // Checked reads: a value that does not fit what is left of the current
  // limit marks the body as damaged and reads 0.
  bool Fits(uint32_t size);
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  bool Name(Symbol& out);
  bool CountFits(uint32_t count, uint32_t bytesEach);
  // Reads the next part's size word and what to wait for before it.
  bool ReadSizeWord(bool required);
  bool PartBuffered();

  // Refuses the group: reports why, destroys it and finishes (kFinished).
  int32_t Refuse(const char* why);
  bool Fail(const char* why);
  int32_t Finish();
  bool OverBudget() const;

  static uint32_t s_budget;

  ResourceInput& input_;
  ScriptGroup* group_ = nullptr;
  ScriptClass* result_ = nullptr;  // an earlier group's first class
  uint32_t start_ = 0;
  int state_ = 0;
  int subStep_ = 0;
  uint32_t partSize_ = 0;
  uint32_t needed_ = 0;
  int classCount_ = 0;
  int classIndex_ = 0;
  int functionIndex_ = -1;  // for reports
  uint32_t* cursor_ = nullptr;
  uint32_t* blockEnd_ = nullptr;
  uint8_t ownDispatch_ = 0;
  uint32_t slotsRead_ = 0;
  uint32_t functionsFixed_ = 0;
  std::vector<uint8_t> verified_;
  uint16_t objectCount_ = 0;
  std::vector<ScriptClass*> objects_;
  // Native classes of this group whose compiled layout disagrees with their
  // registered type: the type is not bound to them.
  std::vector<const ScriptClass*> refused_;
  bool limitPushed_ = false;
  bool damaged_ = false;
  const char* why_ = nullptr;
};

// The resource type of "bscripts" chunks: BeginLoad makes a loader.
class ScriptGroupType : public ::ResourceType {
 public:
  static constexpr uint16_t kVersion = 4;
  ScriptGroupType();
  ::LoadRequest* BeginLoad(ResourceInput& input, const Symbol& name) override;
};

}  // namespace vrk
