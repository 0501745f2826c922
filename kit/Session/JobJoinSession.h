// Joining a session: the job of a station that is not yet in one. It
// connects to the host's well-known end point, sends its JOIN_REQUEST,
// waits for the answer, then for the session's objects to arrive, and
// finally tells the caller's call context how the join ended (success; 2,
// failed; 3, denied). The session master's side is JobProcessJoinRequest.
#pragma once
#include <cstdint>
#include <vector>

#include "kit/Core/CallContext.h"
#include "kit/Core/Result.h"
#include "kit/Core/StepSequenceJob.h"
#include "kit/ObjDup/DOHandle.h"
#include "kit/ObjDup/ObjDupProtocol.h"
#include "kit/Plugins/StationURL.h"

namespace Kit {

class EndPoint;

class JobJoinSession : public StepSequenceJob, public JoinJob {
 public:
  enum Outcome : uint32_t { kNone = 0, kJoined = 1, kFailed = 2, kDenied = 3 };
  static constexpr uint32_t kWaitMs = 50;
  // Runs of the job (its earlier steps' included) before an unanswered
  // request fails: about ten seconds at the wait's cadence.
  static constexpr uint32_t kResponseRuns = 201;
  static constexpr uint32_t kTraceCategory = 4;

  // Every host URL is made to name the host's well-known end point. The
  // job becomes the protocol's current join job.
  JobJoinSession(const std::vector<StationURL>& hostURLs, uint32_t callerCallId);
  ~JobJoinSession() override;

  // --- the protocol's JOIN_RESPONSE handler
  void SetJoinResponse(uint8_t status) override { response_ = status; }
  void SetWelcome(DOHandle station, DOHandle master) override;

  const std::vector<StationURL>& GetHostURLs() const { return hostURLs_; }
  uint8_t GetResponseStatus() const { return response_; }
  uint32_t GetOutcome() const { return outcome_; }
  DOHandle GetMasterStation() const { return master_; }

  void InitiateConnection();
  void ProcessConnectionResult();
  void SendJoinRequest();
  void WaitForResponse();
  void ProcessWelcome();
  void WaitForJoinTermination();
  void JoinSuccess();
  void JoinDenied();
  void CompleteDisconnect();
  void JoinFailed();
  void CompleteJob();

 private:
  void Wait();
  // The caller's context, found by its call ID, ends in state with result.
  void CompleteCall(int state, const Result& result);
  bool HostConnected() const;
  void ForgetHostEndPoint();

  std::vector<StationURL> hostURLs_;
  EndPoint* host_ = nullptr;
  uint8_t response_ = 0;
  DOHandle station_;
  DOHandle master_;
  uint32_t callerCallId_;
  CallContext connect_;
  CallContext disconnect_;
  uint32_t outcome_ = kNone;
};

}  // namespace Kit
