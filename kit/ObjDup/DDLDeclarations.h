// DDL declaration sets: each set gives its DO classes their class IDs from one
// process-wide counter when the kit starts, makes their descriptors (whose
// constructors take the method IDs) and binds its well-known handles.
// Stations agree on class IDs, method IDs and well-known handles only
// because each runs the same sets in the same order, so the order is part of
// the wire contract: sets are initialised most recently registered first,
// and a teardown puts the counters back so that a restart gives the same IDs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kit/Core/MemoryManager.h"
#include "kit/ObjDup/WKHandle.h"

namespace Kit {

// One class of a set: its name, its offset from the set's first class ID,
// the ID it was given, and the registration that makes its descriptor (null
// gives the class its ID only).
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
  // Every set leaves the list, unused, so that the next start registers
  // its sets afresh in its own order (a process that starts different
  // kits one after another, as the tests do).
  static void UnregisterAll();
  static uint32_t GetNextClassID();
  static uint32_t GetFirstUserClassID();

 protected:
  // The set's classes, its span and its well-known handles.
  virtual void RegisterClasses() = 0;
  // The version check, then each class the counter plus its offset and its
  // registration, in the order given; the counter then advances by span.
  static void AssignClassIDs(DDLClass* classes, size_t count, uint32_t span);

 private:
  uint32_t useCount_ = 0;
  bool registered_ = false;
  DDLDeclarations* next_ = nullptr;
  bool system_;
};

// The kit's session DO and promotion referee.
extern WKHandle g_hCoreSession;
extern WKHandle g_hPromotionReferee;

// The DO core's classes: RootDO, Station, Session, IDGenerator and
// PromotionReferee (2 to 6 when this set comes first), registered in the
// order IDGenerator, PromotionReferee, RootDO, Session, Station, which fixes
// the method IDs. Binds the referee's well-known handle, then the session's.
class DOCoreDDLDeclarations : public DDLDeclarations {
 public:
  enum Class : int { kRootDO, kStation, kSession, kIDGenerator, kPromotionReferee, kClassCount };
  static constexpr uint32_t kSpan = 5;

  // The process's set.
  static DOCoreDDLDeclarations& Get();
  // The ID c was given at the last initialisation (0 before any).
  uint32_t GetClassID(Class c) const;
  // The class's registration (RootDO's and IDGenerator's are the kit's own).
  void SetRegistration(Class c, DDLClass::Registration registration);
  DDLClass::Registration GetRegistration(Class c) const;

 protected:
  void RegisterClasses() override;

 private:
  DOCoreDDLDeclarations();
  DDLClass classes_[kClassCount];
};

// A kit extension's set: fixed classes, a fixed span, no well-known handles.
class ExtensionDDLDeclarations : public DDLDeclarations {
 public:
  // The ID of the set's class i (0 before any initialisation).
  uint32_t GetClassID(size_t i) const { return i < count_ ? classes_[i].classId : 0; }
  void SetRegistration(size_t i, DDLClass::Registration registration);

 protected:
  ExtensionDDLDeclarations(DDLClass* classes, size_t count, uint32_t span)
      : DDLDeclarations(true), classes_(classes), count_(count), span_(span) {}
  void RegisterClasses() override { AssignClassIDs(classes_, count_, span_); }

 private:
  DDLClass* classes_;
  size_t count_;
  uint32_t span_;
};

// The kit's extension sets, each one per process. Only the voice chat's
// declares a class (VoiceChannel, 18 in this system); the others hold their
// span of class IDs.
class AVStreamsDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static AVStreamsDDLDeclarations& Get();

 private:
  AVStreamsDDLDeclarations() : ExtensionDDLDeclarations(nullptr, 0, 5) {}
};

class AnyExtDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static AnyExtDDLDeclarations& Get();

 private:
  AnyExtDDLDeclarations() : ExtensionDDLDeclarations(nullptr, 0, 0) {}
};

class MatchMakingServiceDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static MatchMakingServiceDDLDeclarations& Get();

 private:
  MatchMakingServiceDDLDeclarations() : ExtensionDDLDeclarations(nullptr, 0, 5) {}
};

class ProtocolFoundationDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static ProtocolFoundationDDLDeclarations& Get();

 private:
  ProtocolFoundationDDLDeclarations() : ExtensionDDLDeclarations(nullptr, 0, 5) {}
};

class STLExtDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static STLExtDDLDeclarations& Get();

 private:
  STLExtDDLDeclarations() : ExtensionDDLDeclarations(nullptr, 0, 0) {}
};

class VoiceChatExtDDLDeclarations : public ExtensionDDLDeclarations {
 public:
  static VoiceChatExtDDLDeclarations& Get();
  uint32_t GetVoiceChannelClassID() const { return GetClassID(0); }

 private:
  VoiceChatExtDDLDeclarations() : ExtensionDDLDeclarations(&voiceChannel_, 1, 6) {}
  DDLClass voiceChannel_{"VoiceChannel", 5};
};

// Registers the kit's extension sets in the order the game's network
// start-up registers them after its own: AVStreams, AnyExt,
// MatchMakingService, ProtocolFoundation, STLExt, VoiceChatExt.
void RegisterExtensionDeclarations();

}  // namespace Kit
