// DO classes. Each class of duplicated objects has one descriptor, an object
// of a class derived from DOClass, kept in the process's DO classes table
// under its class ID. The descriptor makes and deletes the class's objects,
// knows its name and its place in the class hierarchy, owns the descriptors
// of its datasets and dispatches incoming calls to the class's code.
//
// A class X whose parent is P is declared as an object part _DO_X (derived
// from _DO_P, ending at _DO_RootDO) and a descriptor _DOC_X derived from
// DOClassTemplate<_DO_X, _DOC_P>; the template forwards the dataset
// operations to _DO_X's statics, which handle X's own datasets and pass the
// rest to _DO_P's.
#pragma once
#include <cstdint>
#include <map>

#include "kit/Core/ContainerAllocator.h"
#include "kit/Core/MemoryManager.h"
#include "kit/Core/String.h"
#include "kit/Core/Time.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class CallMethodOperation;
class DOOperation;
class RMCContext;
class DuplicatedObject;
class Message;

// The empty base of every dataset type.
class DataSetBase {};

// What a class keeps about one of its datasets (kit/ObjDup/DataSet.h).
class DataSetDescriptor;

class DOClass : public RootObject {
 public:
  // The class ID that every class is a kind of.
  static constexpr uint32_t kAnyClass = 1;
  // GetClassPolicy of a class ID without a descriptor.
  static constexpr uint32_t kNoClassPolicy = 2;
  // The next local serial once the class takes its serials from its ID
  // generator.
  static constexpr int32_t kUsesGenerator = -1;

  // Enters the descriptor in the DO classes table under classId (the table
  // is made on first use).
  explicit DOClass(uint32_t classId);
  DOClass(const DOClass&) = delete;
  DOClass& operator=(const DOClass&) = delete;
  // Deletes the dataset descriptors; leaves the table if still in it.
  virtual ~DOClass();

  // --- the class's operations, in the order of their slots
  virtual uint32_t GetClassPolicy() const { return 0; }
  // release 0 right after the descriptor is made, 1 when the table goes.
  virtual void DeclareDataSets(bool release) { (void)release; }
  virtual DuplicatedObject* CreateDO() = 0;
  // The object's deleting destructor; nothing for null.
  virtual void DeleteDO(DuplicatedObject* object) = 0;
  virtual bool ApproveFaultRecovery(DuplicatedObject* object) = 0;
  virtual bool ApproveEmigration(DuplicatedObject* object, uint32_t reason) = 0;
  virtual void Trace(DuplicatedObject* object, uint32_t flags) = 0;
  virtual uint32_t ReservedQuery() { return 0; }
  virtual void ReservedHook() {}
  // All datasets of object for the station, in the creation request.
  virtual void AddDataSetsToMessage(DuplicatedObject* object, DOHandle station, Message* message);
  virtual void ExtractDataSetsFromMessage(DuplicatedObject* object, Message* message);
  // One received update of dataset index; false when the class has none.
  virtual bool ExtractDataSetUpdate(DuplicatedObject* object, Message* message, uint8_t index);
  // On a master: sends dataset (null: every dataset). A dataset the class
  // does not have: 0xE0000016, false.
  virtual bool UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);
  // On a duplica: brings dataset (null: every dataset) up to time.
  virtual bool RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);
  // Base: true only for kAnyClass.
  virtual bool IsAKindOf(uint32_t classId) const { return classId == kAnyClass; }
  virtual const char* GetClassName() const = 0;
  virtual bool FormatDataSetVariable(DuplicatedObject* object, const char* dataSet, const char* variable,
                                     String& text);
  // An incoming core method; false when methodId is not one of them.
  virtual bool DispatchCoreMethod(DuplicatedObject* object, uint32_t methodId, Message* message);
  // An incoming remote method call (call->GetMethodID()): reads the
  // arguments from call->GetCallMessage(), runs the method on
  // call->GetTargetObject(), then appends the returned values to
  // call->GetResponseMessage(). False when the method is not the class's
  // (a generated class passes it on to its base) or its arguments do not
  // read.
  virtual bool DispatchCallMethod(CallMethodOperation* call);
  // The returned values of a successful call of context->GetMethodID(),
  // read from context->GetResponseMessage() into the out-parameters in
  // order; false when the method is not the class's or they do not read.
  virtual bool ExtractRMCResponse(RMCContext* context);
  virtual bool IsA(uint32_t classId) const { return (void)classId, false; }
  virtual void Cleanup() {}

  uint32_t GetClassID() const { return classId_; }
  // Adds an empty descriptor for index unless there is one.
  void GetOrCreateDataSetDescriptor(uint8_t index);
  // The descriptor of dataset index, or null.
  DataSetDescriptor* GetDataSetDescriptor(uint8_t index) const;
  void Initialize() { DeclareDataSets(false); }

  // The descriptor of classId, or null (an ID beyond the table or an empty
  // entry), without a word.
  static DOClass* FindDOClass(uint32_t classId);
  // The class's policy; kNoClassPolicy when classId has no descriptor.
  static uint32_t GetClassPolicy(uint32_t classId);

  // --- serials of new objects of the class
  // The class's ID generator: class ID of IDGenerator, this class's ID as
  // serial.
  DOHandle GetIDGeneratorHandle() const;
  // A serial for a new object; false when there is none within timeoutMs.
  bool GetNewID(uint32_t& serial, uint32_t timeoutMs);
  // The generator is in the store and is a duplica: serials come from its
  // master.
  bool IsIDGeneratorRemote() const;
  // Makes and publishes the class's generator with the rest of the serial
  // space (on the station that creates the session).
  bool CreateIDGenerator();
  // The generator's range from first up to the last serial handed out.
  bool SetIDGeneratorRange(uint32_t first);
  // CreateIDGenerator for every class, in ascending class ID.
  static bool CreateIDGenerators();
  int32_t GetNextLocalSerial() const { return nextLocalSerial_; }

 private:
  using DataSetMap = std::map<uint8_t, DataSetDescriptor*, std::less<uint8_t>,
                              ContainerAllocator<std::pair<const uint8_t, DataSetDescriptor*>>>;
  uint32_t classId_;
  int32_t nextLocalSerial_ = 1;
  DataSetMap dataSets_;
};

// The process's DO classes table: entry i holds the descriptor of class ID
// i. It grows 128 entries at a time and takes class IDs below 1024 only.
class DOClassesTable : public RootObject {
 public:
  static constexpr uint32_t kGrowth = 128;

  // The table, made on first use when create is set (else null when none).
  static DOClassesTable* Get(bool create);
  // Every descriptor gets DeclareDataSets(1), then all are deleted and the
  // table goes; the next use makes a new one.
  static void Destroy();

  // Stores descriptor under classId (a descriptor already there is
  // replaced and deleted); false for a class ID of 1024 or more.
  bool Register(uint32_t classId, DOClass* descriptor);
  // Clears classId's entry when it holds descriptor.
  void Unregister(uint32_t classId, const DOClass* descriptor);
  DOClass* GetClass(uint32_t classId) const { return classId < capacity_ ? entries_[classId] : nullptr; }
  // The last registered class ID; 0 when none.
  uint32_t GetHighestClassID() const;
  uint32_t GetCapacity() const { return capacity_; }

 private:
  DOClassesTable() = default;
  ~DOClassesTable();

  uint32_t capacity_ = 0;
  DOClass** entries_ = nullptr;
};

// The part of a descriptor that the class's object part decides: the five
// dataset operations go to DOPart's statics.
template <class DOPart, class Base>
class DOClassTemplate : public Base {
 public:
  explicit DOClassTemplate(uint32_t classId) : Base(classId) {}
  // The class's ID goes with its descriptor when no other took its place
  // (the kit's teardown): a later run that does not register the class must
  // not find its objects by an ID another class may hold by then.
  ~DOClassTemplate() override {
    const DOClass* current = DOClass::FindDOClass(this->GetClassID());
    if ((current == nullptr || current == this) && DOPart::s_uiClassID == this->GetClassID()) DOPart::s_uiClassID = 0;
  }

  void AddDataSetsToMessage(DuplicatedObject* object, DOHandle station, Message* message) override {
    DOPart::AddDataSetsToMessage(object, station, message);
  }
  void ExtractDataSetsFromMessage(DuplicatedObject* object, Message* message) override {
    DOPart::ExtractDataSetsFromMessage(object, message);
  }
  bool ExtractDataSetUpdate(DuplicatedObject* object, Message* message, uint8_t index) override {
    return DOPart::ExtractDataSetUpdate(object, message, index);
  }
  bool UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) override {
    return DOPart::UpdateDataSet(object, dataset, time);
  }
  bool RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time) override {
    return DOPart::RefreshDataSet(object, dataset, time);
  }
  bool IsA(uint32_t classId) const override { return classId == this->GetClassID(); }
};

}  // namespace Kit
