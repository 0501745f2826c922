// RootDO: the root of every DO class. Its object part puts RootDO's class ID
// into the handle (every derived object part then puts its own), its
// descriptor _DOC_RootDO supplies the base behaviour of every descriptor,
// and its three core methods keep a DO's stations consistent between the
// master and the duplicas: "AddDuplicaLocation", "DeleteDuplica" and
// "RemoveFromCachedDuplicationSet".
#pragma once
#include <cstdint>

#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DuplicatedObject.h"

namespace Kit {

class _DO_RootDO : public DuplicatedObject {
 public:
  static uint32_t s_uiClassID;
  // Stores the class ID and makes the class's descriptor.
  static void RegisterClass(uint32_t classId);

  // The end of every class's dataset chain: no datasets of its own.
  static void AddDataSetsToMessage(DuplicatedObject*, DOHandle, Message*) {}
  static void ExtractDataSetsFromMessage(DuplicatedObject*, Message*) {}
  static bool ExtractDataSetUpdate(DuplicatedObject*, Message*, uint8_t) { return false; }
  // True when no dataset is named; a dataset no class owned: 0xE0000016.
  static bool UpdateDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);
  static bool RefreshDataSet(DuplicatedObject* object, DataSetBase* dataset, const Time& time);

 protected:
  _DO_RootDO() { SetClassID(s_uiClassID); }
};

class RootDO : public _DO_RootDO {
 public:
  bool IsACoreDO() const override { return true; }

  // Makes sure station holds a duplica: a duplica asks its master; the
  // master adds the station to its duplication set (and, with remember, to
  // its cached set). False on the master for the local station or while
  // the DO migrates.
  bool AddDuplicaLocation(DOHandle origin, DOHandle station, bool remember, DOHandle requester);
  // On the master: station leaves the duplication set.
  void DeleteDuplica(DOHandle station);
  // station leaves the cached duplication set.
  void RemoveFromCachedDuplicationSet(DOHandle station);
};

class _DOC_RootDO : public DOClassTemplate<_DO_RootDO, DOClass> {
 public:
  explicit _DOC_RootDO(uint32_t classId);

  DuplicatedObject* CreateDO() override;
  void DeleteDO(DuplicatedObject* object) override;
  bool ApproveFaultRecovery(DuplicatedObject* object) override;
  bool ApproveEmigration(DuplicatedObject* object, uint32_t reason) override;
  void Trace(DuplicatedObject* object, uint32_t flags) override;
  bool IsAKindOf(uint32_t classId) const override;
  const char* GetClassName() const override { return "RootDO"; }
  // The three core methods, their arguments read from message; false for
  // any other method, a DO that is no RootDO or arguments cut short.
  bool DispatchCoreMethod(DuplicatedObject* object, uint32_t methodId, Message* message) override;

  uint32_t GetAddDuplicaLocationID() const { return addDuplicaLocation_; }
  uint32_t GetDeleteDuplicaID() const { return deleteDuplica_; }
  uint32_t GetRemoveFromCachedDuplicationSetID() const { return removeFromCachedSet_; }

 private:
  uint32_t addDuplicaLocation_;
  uint32_t deleteDuplica_;
  uint32_t removeFromCachedSet_;
};

// The registration every generated class runs: the descriptor of classId,
// made, entered in the table and initialised; a descriptor the table
// refuses is deleted.
template <class Descriptor>
void RegisterDescriptor(uint32_t classId) {
  auto* descriptor = new Descriptor(classId);
  if (DOClass::FindDOClass(classId) != descriptor) {
    delete descriptor;
    return;
  }
  descriptor->Initialize();
}

}  // namespace Kit
