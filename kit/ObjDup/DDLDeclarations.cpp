#include "kit/ObjDup/DDLDeclarations.h"

#include "kit/Core/ProductInfo.h"
#include "kit/ObjDup/IDGenerator.h"
#include "kit/ObjDup/RootDO.h"

namespace Kit {
namespace {

DDLDeclarations* s_sets = nullptr;  // most recently registered first
uint32_t s_nextClassID = DDLDeclarations::kFirstClassID;
uint32_t s_firstUserClassID = DDLDeclarations::kFirstClassID;

// Where each class of the DO core's set sits in its table (its registration
// order: IDGenerator, PromotionReferee, RootDO, Session, Station).
constexpr int kCoreOrder[DOCoreDDLDeclarations::kClassCount] = {2, 4, 3, 0, 1};

}  // namespace

WKHandle g_hCoreSession;
WKHandle g_hPromotionReferee;

DDLDeclarations::DDLDeclarations(bool system) : system_(system) {}

DDLDeclarations::~DDLDeclarations() {
  for (DDLDeclarations** at = &s_sets; *at != nullptr; at = &(*at)->next_) {
    if (*at == this) {
      *at = next_;
      break;
    }
  }
}

void DDLDeclarations::Register() {
  if (registered_) return;
  registered_ = true;
  next_ = s_sets;
  s_sets = this;
}

void DDLDeclarations::InitializeAll() {
  for (DDLDeclarations* set = s_sets; set != nullptr; set = set->next_) {
    if (++set->useCount_ != 1) continue;
    set->RegisterClasses();
    if (set->system_) s_firstUserClassID = s_nextClassID;
  }
}

void DDLDeclarations::ReleaseAll() {
  for (DDLDeclarations* set = s_sets; set != nullptr; set = set->next_) {
    if (set->useCount_ > 0) --set->useCount_;
  }
}

void DDLDeclarations::ResetClassIDs() { s_nextClassID = kFirstClassID; }

void DDLDeclarations::UnregisterAll() {
  while (DDLDeclarations* set = s_sets) {
    s_sets = set->next_;
    set->next_ = nullptr;
    set->registered_ = false;
    set->useCount_ = 0;
  }
  s_firstUserClassID = kFirstClassID;
}

uint32_t DDLDeclarations::GetNextClassID() { return s_nextClassID; }
uint32_t DDLDeclarations::GetFirstUserClassID() { return s_firstUserClassID; }

void DDLDeclarations::AssignClassIDs(DDLClass* classes, size_t count, uint32_t span) {
  const uint32_t version = ProductInfo::GetVersion();
  Version::CheckCompatibility(static_cast<uint8_t>(version >> 16), static_cast<uint8_t>(version),
                              static_cast<uint8_t>(ProductInfo::GetBuild() >> 16));
  const uint32_t first = s_nextClassID;
  for (size_t i = 0; i < count; ++i) {
    classes[i].classId = first + classes[i].offset;
    if (classes[i].registerClass) classes[i].registerClass(classes[i].classId);
  }
  s_nextClassID = first + span;
}

DOCoreDDLDeclarations::DOCoreDDLDeclarations()
    : DDLDeclarations(true),
      classes_{{"IDGenerator", 3, 0, &_DO_IDGenerator::RegisterClass},
               {"PromotionReferee", 4},
               {"RootDO", 0, 0, &_DO_RootDO::RegisterClass},
               {"Session", 2},
               {"Station", 1}} {}

DOCoreDDLDeclarations& DOCoreDDLDeclarations::Get() {
  static DOCoreDDLDeclarations set;
  return set;
}

uint32_t DOCoreDDLDeclarations::GetClassID(Class c) const {
  return c >= 0 && c < kClassCount ? classes_[kCoreOrder[c]].classId : 0;
}

void DOCoreDDLDeclarations::SetRegistration(Class c, DDLClass::Registration registration) {
  if (c >= 0 && c < kClassCount) classes_[kCoreOrder[c]].registerClass = registration;
}

DDLClass::Registration DOCoreDDLDeclarations::GetRegistration(Class c) const {
  return c >= 0 && c < kClassCount ? classes_[kCoreOrder[c]].registerClass : nullptr;
}

void DOCoreDDLDeclarations::RegisterClasses() {
  AssignClassIDs(classes_, kClassCount, kSpan);
  g_hPromotionReferee.Register(GetClassID(kPromotionReferee));
  g_hCoreSession.Register(GetClassID(kSession));
}

void ExtensionDDLDeclarations::SetRegistration(size_t i, DDLClass::Registration registration) {
  if (i < count_) classes_[i].registerClass = registration;
}

AVStreamsDDLDeclarations& AVStreamsDDLDeclarations::Get() {
  static AVStreamsDDLDeclarations set;
  return set;
}

AnyExtDDLDeclarations& AnyExtDDLDeclarations::Get() {
  static AnyExtDDLDeclarations set;
  return set;
}

MatchMakingServiceDDLDeclarations& MatchMakingServiceDDLDeclarations::Get() {
  static MatchMakingServiceDDLDeclarations set;
  return set;
}

ProtocolFoundationDDLDeclarations& ProtocolFoundationDDLDeclarations::Get() {
  static ProtocolFoundationDDLDeclarations set;
  return set;
}

STLExtDDLDeclarations& STLExtDDLDeclarations::Get() {
  static STLExtDDLDeclarations set;
  return set;
}

VoiceChatExtDDLDeclarations& VoiceChatExtDDLDeclarations::Get() {
  static VoiceChatExtDDLDeclarations set;
  return set;
}

void RegisterExtensionDeclarations() {
  AVStreamsDDLDeclarations::Get().Register();
  AnyExtDDLDeclarations::Get().Register();
  MatchMakingServiceDDLDeclarations::Get().Register();
  ProtocolFoundationDDLDeclarations::Get().Register();
  STLExtDDLDeclarations::Get().Register();
  VoiceChatExtDDLDeclarations::Get().Register();
}

}  // namespace Kit
