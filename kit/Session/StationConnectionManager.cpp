#include "kit/Session/StationConnectionManager.h"

#include <cstdarg>
#include <cstdio>

#include "kit/Core/Log.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/EndPoint.h"
#include "kit/Session/Station.h"

namespace Kit {
namespace {

StationConnectionManager* s_instance = nullptr;

void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* at) {
  return at[0] | at[1] << 8 | at[2] << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

StationConnectionManager::StationConnectionManager(EndPointEventHandler* protocol) : ConnectionManager(protocol) {
  SetAcceptRequests(true);
  if (s_instance == nullptr) s_instance = this;
}

StationConnectionManager::~StationConnectionManager() {
  if (s_instance == this) s_instance = nullptr;
}

StationConnectionManager* StationConnectionManager::GetInstance() { return s_instance; }

Buffer StationConnectionManager::MakeConnectionData(DOHandle source, DOHandle target) {
  uint8_t bytes[8];
  PutU32(bytes, source.GetValue());
  PutU32(bytes + 4, target.GetValue());
  Buffer data(8);
  data.Write(bytes, 8);
  return data;
}

bool StationConnectionManager::ReadConnectionData(const Buffer& data, DOHandle& source, DOHandle& target) {
  if (data.GetSize() < 8) return false;
  source = DOHandle(GetU32(data.GetData()));
  target = DOHandle(GetU32(data.GetData() + 4));
  return true;
}

void StationConnectionManager::LogRefusal(EndPoint* endPoint, int level, const char* format, ...) {
  uint32_t address = 0;
  uint16_t port = 0;
  if (endPoint != nullptr) endPoint->GetURL().GetInetAddress(address, port);
  uint32_t held = 0;
  if (!m_trace.Allow(address, port, Time::GetTime(), &held)) return;
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (held == 0) EventLog::Log(level, "%s", line);
  else EventLog::Log(level, "%s (and %u more not shown)", line, held);
}

bool StationConnectionManager::CheckRequest(EndPoint* endPoint, const Buffer& data) {
  if (data.GetSize() == 0) {
    LogRefusal(endPoint, 3, "StationConnectionManager received an invalid connection request (no connection buffer)");
    return false;
  }
  DOHandle source, target;
  if (!ReadConnectionData(data, source, target)) {
    LogRefusal(endPoint, 4, "StationConnectionManager received an invalid connection request.  Failed to extract the "
                            "connection data.");
    if (endPoint != nullptr) endPoint->Trace(1);
    return false;
  }
  const DOHandle local = Station::GetLocalStation();
  if (!target.IsNull() && !local.IsNull() && target != local) {
    LogRefusal(endPoint, 4, "StationConnectionManager received an invalid connection request.  %x connected to %x, "
                            "thinking it was %x.", source.GetValue(), local.GetValue(), target.GetValue());
    return false;
  }
  // Only a station handle may name the far side: anything else would pose
  // as another kind of DO in the messages that arrive on this end point.
  if (!source.IsNull() && endPoint != nullptr) {
    if (Station::s_uiClassID != 0 && !source.IsA(Station::s_uiClassID)) {
      LogRefusal(endPoint, 4, "StationConnectionManager received an invalid connection request.  %x is no station.",
                 source.GetValue());
      return false;
    }
    endPoint->SetFarStation(source.GetValue());
  }
  return true;
}

}  // namespace Kit
