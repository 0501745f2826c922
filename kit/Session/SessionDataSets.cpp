#include "kit/Session/SessionDataSets.h"

#include <cstring>

#include "kit/Plugins/Message.h"
#include "kit/Session/SessionDescription.h"

namespace Kit {
namespace {

// A text into a field of size bytes (a longer one is cut; either form of
// the empty text reads as empty).
bool ReadField(Message& m, char* field, uint32_t size) { return m.ExtractText(field, size); }

void CopyCut(char* field, size_t size, const char* text) {
  std::strncpy(field, text != nullptr ? text : "", size - 1);
  field[size - 1] = '\0';
}

}  // namespace

bool SharedSessionDescription::Write(Message& m) const {
  return m.AddText(m_szAttributes) && m.AddText(m_szReservedText) && m.AddText(m_szDiscoveryProtocol);
}

bool SharedSessionDescription::Read(Message& m) {
  return ReadField(m, m_szAttributes, sizeof m_szAttributes) &&
         ReadField(m, m_szReservedText, sizeof m_szReservedText) &&
         ReadField(m, m_szDiscoveryProtocol, sizeof m_szDiscoveryProtocol);
}

void SharedSessionDescription::Fill(const SessionDescription& d) {
  CopyCut(m_szDiscoveryProtocol, sizeof m_szDiscoveryProtocol, d.GetDiscoveryProtocol());
  CopyCut(m_szReservedText, sizeof m_szReservedText, d.GetReservedText());
  d.FormatAttributes(m_szAttributes, sizeof m_szAttributes);
}

void SharedSessionDescription::CopyTo(SessionDescription& d) const {
  d.ParseAttributes(m_szAttributes);
  d.SetDiscoveryProtocol(m_szDiscoveryProtocol);
  d.SetReservedText(m_szReservedText);
}

bool SessionInfo::Write(Message& m) const {
  return m_dohRootMulticastGroup.AddToMessage(&m) && m.AddText(m_szSessionName) && m.AddUInt32(m_uiSessionID);
}

bool SessionInfo::Read(Message& m) {
  return m_dohRootMulticastGroup.ExtractFromMessage(&m) && ReadField(m, m_szSessionName, sizeof m_szSessionName) &&
         m.ExtractUInt32(m_uiSessionID);
}

bool SessionInfo::FormatVariable(const char* variable, String& text) const {
  if (variable == nullptr) return false;
  if (std::strcmp(variable, "m_dohRootMulticastGroup") == 0) {
    text.Format("%s %x", m_dohRootMulticastGroup.GetClassName(), m_dohRootMulticastGroup.GetValue());
    return true;
  }
  if (std::strcmp(variable, "m_uiSessionID") == 0) {
    text.Format("%d", static_cast<int>(m_uiSessionID));
    return true;
  }
  return false;
}

bool SessionState::Write(Message& m) const { return m.AddUInt8(m_bySessionState); }
bool SessionState::Read(Message& m) { return m.ExtractUInt8(m_bySessionState); }

bool SessionState::FormatVariable(const char* variable, String& text) const {
  if (variable == nullptr || std::strcmp(variable, "m_bySessionState") != 0) return false;
  text.Format("%d", m_bySessionState);
  return true;
}

bool UserDefinedState::Write(Message& m) const { return m.AddUInt32(m_uiUserDefinedState); }
bool UserDefinedState::Read(Message& m) { return m.ExtractUInt32(m_uiUserDefinedState); }

bool UserDefinedState::FormatVariable(const char* variable, String& text) const {
  if (variable == nullptr || std::strcmp(variable, "m_uiUserDefinedState") != 0) return false;
  text.Format("%d", static_cast<int>(m_uiUserDefinedState));
  return true;
}

}  // namespace Kit
