// The connection manager of the DO stream: every connection request that
// another station makes to this one carries connection data (the
// connecting station's handle, then the handle it believes it reaches);
// the check refuses data that does not read or names another station, and
// records the source on the new end point as its far-side station.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/Plugins/ConnectionManager.h"
#include "kit/Plugins/RefusalTrace.h"

namespace Kit {

class StationConnectionManager : public ConnectionManager {
 public:
  // Accepts requests from the start; the first made is the instance's.
  explicit StationConnectionManager(EndPointEventHandler* protocol);
  ~StationConnectionManager() override;
  static StationConnectionManager* GetInstance();
  const char* GetType() const override { return "StationConnectionManager"; }

  bool CheckRequest(EndPoint* endPoint, const Buffer& data) override;

  // The connection data: source, then expected target (u32 each, little-endian).
  static Buffer MakeConnectionData(DOHandle source, DOHandle target);
  static bool ReadConnectionData(const Buffer& data, DOHandle& source, DOHandle& target);

 private:
  // A refused request's line, at a bounded rate for each sender: one that
  // sends bad requests without end must not flood the log.
  void LogRefusal(EndPoint* endPoint, int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

  RefusalTrace m_trace;
};

}  // namespace Kit
