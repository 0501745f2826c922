// Connecting to one station: the techniques are tried in order (the
// station is connected already; the end point a join opened to the host;
// an end point that the station opened to this one; the station's URLs;
// waiting a while for the station to connect here). Once an end point is
// obtained it is attached to the station DO (an orphan station when the DO
// is not known yet), the work that waited for the connection runs, and the
// station DO is fetched from the station itself.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Result.h"
#include "kit/Core/SystemComponent.h"
#include "kit/ObjDup/DOCallContext.h"
#include "kit/Plugins/StationURL.h"
#include "kit/Session/JobChangeConnection.h"

namespace Kit {

class DOOperation;
class EndPoint;
class Station;

class JobConnectStation : public JobChangeConnection {
 public:
  static constexpr uint32_t kRetryMs = 100;
  static constexpr uint32_t kURLWaitMs = 50;
  static constexpr uint32_t kFetchTimeoutMs = 2000;
  // How long the station DO is asked of its station before the connection
  // counts as failed. A station in its own join answers only once the host
  // made it the master of its DO, so failed fetches are tried again.
  static constexpr uint32_t kOrphanFetchMs = 30000;
  static constexpr int32_t kWaitingTries = 10;

  explicit JobConnectStation(DOHandle station);
  ~JobConnectStation() override;
  int GetTargetConnectionState() const override { return kTargetConnected; }

  void PreStep() override;
  void CheckSuspended() override;
  void Trace(uint32_t category) override;
  void AfterRun() override {}

  // The technique that made the connection ("" before one did).
  const char* GetTechnique() const { return m_technique; }

  void SelectConnectionTechnique();
  void TryConnectViaUndelete();
  void TryConnectViaInitialEndPoint();
  void TryConnectViaIncomingEndPoint();
  void TryWaitingForIncomingEndPoint();
  void TryConnectViaIncomingEndPointImpl();
  void ProcessIncomingConnectionResult();
  void TryConnectViaURLs();
  void RetrieveURLs();
  void WaitForURLs();
  void DirectConnectViaURLs();
  void ProcessConnectionResult();
  void CompleteConnection();
  void ConnectOrphanStation();
  void ProcessConnectOrphanResult();
  void RetryConnectOrphanStation();
  void ConnectionSucceeded();
  void ConnectionCancelled();
  void ConnectionFailed();

 private:
  static void OnIncomingConnected(EndPoint* endPoint, uint64_t context, const Result& result);
  void Wait(uint32_t ms);
  void RetryIncomingOrNext();
  void ForgetEndPoint();
  void Attach(Station* station);

  void OnDetachedFromManager() override { m_managerUse.Drop(); }
  void LetGoOfEndPoint() override { ForgetEndPoint(); }

  SystemComponentUse m_managerUse;
  EndPoint* m_endPoint = nullptr;
  Result m_result{0x00010001u};
  uint8_t m_cancellationCheckOff = 0;
  int64_t m_fetchesSince = -1;  // local time of the first fetch, ms
  std::vector<Step> m_techniques;
  int32_t m_triesLeft = 0;
  FetchContext m_fetch;
  RMCContext m_urlCall;
  std::vector<StationURL> m_urls;
  CallContext m_connect;
  const char* m_technique = "";
  const char* m_trying = "";
};

}  // namespace Kit
