// DDL declaration sets: each set gives its DO classes their class IDs from one
// process-wide counter when the kit starts. Stations agree on class IDs only
// because each runs the same sets in the same order, so the order is part of
// the wire contract: sets are initialised most recently registered first,
// and a teardown puts the counter back so that a restart gives the same IDs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

// One class of a set: its name, its offset from the set's first class ID,
// the ID it was given, and the registration that makes its descriptor (the
// class's own code installs it; null registers the ID only).
struct DDLClass {
  using Registration = void (*)(uint32_t classId);
  const char* name;
  uint32_t offset;
  uint32_t classId = 0;
  Registration registerClass = nullptr;
};

class DDLDeclarations : public RootObject {
 public:
  static constexpr uint32_t kFirstClassID = 2;

  // system: a kit set (the game's own set is not).
  explicit DDLDeclarations(bool system);
  DDLDeclarations(const DDLDeclarations&) = delete;
  DDLDeclarations& operator=(const DDLDeclarations&) = delete;
  // Leaves the list.
  virtual ~DDLDeclarations();

  // Links the set at the head of the list; a set is linked once.
  void Register();
  bool IsRegistered() const { return registered_; }
  uint32_t GetUseCount() const { return useCount_; }

  // For every set in list order: one more use; the first use registers its
  // classes, and after a kit set the first user class ID is the counter.
  static void InitializeAll();
  // One use less for every set.
  static void ReleaseAll();
  // The class-ID counter back to its first value.
  static void ResetClassIDs();
  static uint32_t GetNextClassID();
  static uint32_t GetFirstUserClassID();

 protected:
  virtual void RegisterClasses() = 0;
  // Gives each class the counter plus its offset and runs its registration,
  // in the order given; then advances the counter by span.
  static void AssignClassIDs(DDLClass* classes, size_t count, uint32_t span);

 private:
  uint32_t useCount_ = 0;
  bool registered_ = false;
  DDLDeclarations* next_ = nullptr;
  bool system_;
};

// The DO core's classes: RootDO, Station, Session, IDGenerator and
// PromotionReferee (2 to 6 when this set comes first).
class DOCoreDDLDeclarations : public DDLDeclarations {
 public:
  enum Class : int { kRootDO, kStation, kSession, kIDGenerator, kPromotionReferee, kClassCount };
  static constexpr uint32_t kSpan = 5;

  // The process's set.
  static DOCoreDDLDeclarations& Get();
  // The ID c was given at the last initialisation (0 before any).
  uint32_t GetClassID(Class c) const;
  void SetRegistration(Class c, DDLClass::Registration registration);

 protected:
  void RegisterClasses() override;

 private:
  DOCoreDDLDeclarations();
  // In the order the registrations run, which fixes the method IDs.
  DDLClass classes_[kClassCount];
};

}  // namespace Kit
