// The session DO's datasets: the advertised part of the session
// description, the session's name and ID, its state, and one word of the
// game's. Each is written and read whole (texts as kit strings, cut to
// their fields when longer); a dataset cut short reads nothing.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOClass.h"
#include "kit/ObjDup/DOHandle.h"

namespace Kit {

class Message;
class SessionDescription;

class SharedSessionDescription : public DataSetBase {
 public:
  bool Write(Message& message) const;
  bool Read(Message& message);
  // From the description: the attribute block, the reserved text and the
  // discovery protocol, each cut to its field.
  void Fill(const SessionDescription& description);
  // Into the description: its attributes parsed from the block, its
  // reserved text and discovery protocol.
  void CopyTo(SessionDescription& description) const;

  char m_szAttributes[1024] = {};
  char m_szReservedText[128] = {};
  char m_szDiscoveryProtocol[128] = {};
};

class SessionInfo : public DataSetBase {
 public:
  bool Write(Message& message) const;
  bool Read(Message& message);
  bool FormatVariable(const char* variable, String& text) const;

  DOHandle m_dohRootMulticastGroup;
  char m_szSessionName[128] = {};
  uint32_t m_uiSessionID = 0;
};

class SessionState : public DataSetBase {
 public:
  static constexpr uint8_t kRunning = 0;
  static constexpr uint8_t kTerminating = 3;
  bool Write(Message& message) const;
  bool Read(Message& message);
  bool FormatVariable(const char* variable, String& text) const;

  uint8_t m_bySessionState = kRunning;
};

class UserDefinedState : public DataSetBase {
 public:
  bool Write(Message& message) const;
  bool Read(Message& message);
  bool FormatVariable(const char* variable, String& text) const;

  uint32_t m_uiUserDefinedState = 0;
};

}  // namespace Kit
