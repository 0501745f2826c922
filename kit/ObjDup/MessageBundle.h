// Message bundling: small DO messages to one station share one
// MESSAGE_BUNDLE, so that one transport packet carries many of them. Every
// station DO owns a bundle; the kit instance's bundling policy holds the
// limits and the periodic flush job, and bundling is on exactly while that
// job exists.
//
// A bundle is sent when adding a message would pass the size limit (the
// message then waits as the pending message and opens the next bundle),
// when a message is added to a bundle older than the flush delay, when a
// reliable message sent outside the bundle must not overtake it, and
// otherwise by the periodic flush (every second run of the 50 ms job).
#pragma once
#include <cstdint>

#include "kit/Core/Job.h"
#include "kit/Core/Result.h"
#include "kit/Core/Time.h"
#include "kit/Plugins/Message.h"

namespace Kit {

class DuplicatedObject;
class StationLink;

class MessageBundle {
 public:
  MessageBundle();
  MessageBundle(const MessageBundle&) = delete;
  MessageBundle& operator=(const MessageBundle&) = delete;

  // Appends message (its whole buffer) with its send options; true when the
  // bundle is to be sent now. A message that does not fit a bundle that
  // holds others becomes the pending message instead.
  bool Add(const Message& message, uint32_t options);
  // Sends a bundle that holds anything to the station's end point, ended by
  // a 32-bit 0, with the OR of its messages' options, then starts the next.
  Result Flush(StationLink& station);
  // Empties the bundle; the pending message, if any, opens the new one.
  void Reset();
  bool IsEmpty() const { return bundle_.GetPayloadSize() <= 4; }
  bool IsOlderThan(int32_t ms) const;
  bool WouldOverflow(const Message& message) const;

  const Message& GetBundle() const { return bundle_; }
  uint32_t GetSendOptions() const { return bundleOptions_; }
  bool HasPending() const { return !noPending_; }
  uint32_t GetPendingOptions() const { return pendingOptions_; }

 private:
  Message bundle_;
  Message pending_;
  bool noPending_ = true;
  uint32_t pendingOptions_ = 0;
  Time start_;
  uint32_t bundleOptions_ = 0;
};

class BundlingPolicy : public RootObject {
 public:
  static constexpr int32_t kFlushDelayMs = 75;
  static constexpr uint32_t kFlushPeriodMs = 50;

  // The instance's policy: made at kit start, destroyed at its teardown.
  static BundlingPolicy* Create();
  static void Destroy();
  static BundlingPolicy* GetInstance();

  // Makes and queues the flush job; 1 when it exists already, else the
  // scheduler's answer.
  int Enable();
  // Ends the flush job; false when there was none.
  bool Disable();
  bool IsEnabled() const { return flushJob_ != nullptr; }

  // The send path of every DO message to a station while bundling is on
  // (the caller holds the scheduler lock).
  Result Submit(DuplicatedObject* station, const Message& message, uint32_t options);

  int32_t GetFlushDelay() const { return flushDelay_; }
  void SetFlushDelay(int32_t ms) { flushDelay_ = ms; }
  void SetMaxBundleSize(uint32_t bytes) { maxBundleSize_ = bytes; }
  // The smaller of the policy's own limit and what one transport packet
  // takes once the DO transport has added its checksum and compression
  // header, so that a bundle of unreliable messages always fits a packet.
  uint32_t GetSizeLimit() const;

  // Counters of what went through the bundling.
  struct Counters {
    uint64_t messages = 0;   // submitted
    uint64_t bundles = 0;    // bundles sent
    uint64_t direct = 0;     // sent alone (no bundling asked)
  };
  const Counters& GetCounters() const { return counters_; }
  void CountBundleSent() { ++counters_.bundles; }

 private:
  class FlushJob;
  BundlingPolicy() = default;
  ~BundlingPolicy();

  int32_t flushDelay_ = kFlushDelayMs;
  uint32_t maxBundleSize_ = 0xFFFFFFFFu;
  FlushJob* flushJob_ = nullptr;
  Counters counters_;
};

}  // namespace Kit
