#include "kit/ObjDup/JoinPayloads.h"

#include "kit/Plugins/Message.h"

namespace Kit {

bool AddJoinAuthentication(Message& m, const JoinAuthentication& a) {
  return m.AddUInt8(a.compatibilityClass) && m.AddUInt8(a.protocolLevel) && m.AddUInt8(a.protocolRevision) &&
         m.AddUInt32(a.kitVersion) && m.AddUInt32(a.kitBuild) && m.AddUInt32(a.accessKeyChecksum) &&
         m.AddUInt32(a.optionFlags);
}

bool ExtractJoinAuthentication(Message& m, JoinAuthentication& a) {
  return m.ExtractUInt8(a.compatibilityClass) && m.ExtractUInt8(a.protocolLevel) &&
         m.ExtractUInt8(a.protocolRevision) && m.ExtractUInt32(a.kitVersion) && m.ExtractUInt32(a.kitBuild) &&
         m.ExtractUInt32(a.accessKeyChecksum) && m.ExtractUInt32(a.optionFlags);
}

bool AddJoinIdentification(Message& m, const JoinIdentification& id) {
  return m.AddText(id.token) && m.AddText(id.processName) && m.AddUInt32(id.processType) &&
         m.AddUInt32(id.productVersion);
}

bool ExtractJoinIdentification(Message& m, JoinIdentification& id) {
  return m.ExtractText(id.token) && m.ExtractText(id.processName) && m.ExtractUInt32(id.processType) &&
         m.ExtractUInt32(id.productVersion);
}

bool AddJoinRequest(Message& m, const JoinRequestPayload& r) {
  return AddJoinAuthentication(m, r.authentication) && AddJoinIdentification(m, r.identification);
}

bool ExtractJoinRequest(Message& m, JoinRequestPayload& r) {
  return ExtractJoinAuthentication(m, r.authentication) && ExtractJoinIdentification(m, r.identification);
}

bool AddJoinResponse(Message& m, const JoinResponsePayload& r) {
  if (!m.AddUInt8(r.response)) return false;
  if (r.response != JoinResponsePayload::kWelcome) return true;
  return r.station.AddToMessage(&m) && r.master.AddToMessage(&m);
}

bool ExtractJoinResponse(Message& m, JoinResponsePayload& r) {
  if (!m.ExtractUInt8(r.response)) return false;
  if (r.response != JoinResponsePayload::kWelcome) return true;
  return r.station.ExtractFromMessage(&m) && r.master.ExtractFromMessage(&m);
}

}  // namespace Kit
