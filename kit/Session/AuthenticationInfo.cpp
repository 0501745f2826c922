#include "kit/Session/AuthenticationInfo.h"

#include "kit/Core/ProductInfo.h"
#include "kit/ObjDup/JoinPayloads.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/Message.h"

namespace Kit {
namespace {

const char* s_accessKey = nullptr;

// Without a protocol (before the kit runs) no option is asked for and the
// options the protocol accepts by default hold.
uint32_t LocalJoinOptions() {
  const ObjDupProtocol* p = ObjDupProtocol::GetInstance();
  return p != nullptr ? p->GetLocalJoinOptions() : 0;
}
uint32_t AcceptedJoinOptions() {
  const ObjDupProtocol* p = ObjDupProtocol::GetInstance();
  return p != nullptr ? p->GetAcceptedJoinOptions() : 7;
}

}  // namespace

void AuthenticationInfo::SetAccessKey(const char* key) { s_accessKey = key; }
const char* AuthenticationInfo::GetAccessKey() { return s_accessKey; }

uint32_t AuthenticationInfo::ChecksumOf(const char* key) {
  int32_t sum = 0;
  for (const char* c = key; c != nullptr && *c != '\0'; ++c) sum += static_cast<int8_t>(*c);
  return static_cast<uint32_t>(sum);
}

AuthenticationInfo::AuthenticationInfo() {
  wire_.compatibilityClass = kCompatibilityClass;
  wire_.protocolLevel = kProtocolLevel;
  wire_.protocolRevision = kProtocolRevision;
  wire_.kitVersion = ProductInfo::GetVersion();
  wire_.kitBuild = ProductInfo::GetBuild();
  wire_.optionFlags = LocalJoinOptions();
  wire_.accessKeyChecksum = 0;
}

void AuthenticationInfo::SetVersion(uint32_t version, uint32_t build) {
  wire_.kitVersion = version;
  wire_.kitBuild = build;
}

void AuthenticationInfo::UpdateKeyChecksum() { wire_.accessKeyChecksum = ChecksumOf(s_accessKey); }

bool AuthenticationInfo::AddToMessage(Message& message) {
  UpdateKeyChecksum();
  return AddJoinAuthentication(message, wire_);
}

bool AuthenticationInfo::ExtractFromMessage(Message& message, bool describe, String* text) {
  const bool read = ExtractJoinAuthentication(message, wire_);
  if (describe && text != nullptr) {
    text->Format("Authentication info: %d,%d,%d,%d,%d,%d", wire_.compatibilityClass, wire_.protocolLevel,
                 wire_.protocolRevision, static_cast<int>(wire_.kitVersion), static_cast<int>(wire_.kitBuild),
                 static_cast<int>(wire_.accessKeyChecksum));
  }
  return read;
}

bool AuthenticationInfo::IsCompatible(const AuthenticationInfo& received) {
  UpdateKeyChecksum();
  const JoinAuthentication& r = received.wire_;
  if (checkVersions_) {
    if (wire_.compatibilityClass == 0 ? r.compatibilityClass == 1 : r.compatibilityClass == 0) return false;
    if (wire_.protocolLevel != r.protocolLevel) return false;
    if (wire_.kitVersion != r.kitVersion) return false;
    // The build number; the sub-build does not matter.
    if ((wire_.kitBuild >> 16) != (r.kitBuild >> 16)) return false;
  }
  if ((r.optionFlags & ~AcceptedJoinOptions()) != 0) return false;
  if ((r.optionFlags & kOptionWaiveKey) != 0) return true;
  return wire_.accessKeyChecksum == r.accessKeyChecksum;
}

}  // namespace Kit
