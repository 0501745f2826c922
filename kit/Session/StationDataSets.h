// The station DO's dataset types: how to reach a station, who it is, its
// observer and machine, and its state in the session.
#pragma once
#include <cstdint>

#include "kit/Core/String.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/DataSet.h"
#include "kit/ObjDup/StationLink.h"
#include "kit/Plugins/ConnectionInfo.h"

namespace Kit {

class Message;

// Who a station is: sent in creation messages only.
struct StationIdentification : DataSetBase {
  String m_strIdentificationToken;
  String m_strProcessName;
  uint32_t m_uiProcessType = 0;
  uint32_t m_uiProductVersion = 0;
  bool Write(Message& m) const;
  bool Read(Message& m);

  // The process's own record (empty: nothing here fills it).
  static StationIdentification& GetLocal();
};

struct StationConnectionInfo : DataSetBase {
  ConnectionInfo info;
  bool Write(Message& m) const { return info.AddToMessage(m); }
  bool Read(Message& m) { return info.ExtractFromMessage(m); }
};

struct StationInfo : DataSetBase {
  DOHandle m_hObserver;
  uint32_t m_uiMachineUID = 0;
  bool Write(Message& m) const;
  bool Read(Message& m);
};

struct StationState : DataSetBase {
  uint16_t m_ui16State = StationLink::kUnknown;
  bool Write(Message& m) const;
  bool Read(Message& m);
};

}  // namespace Kit
