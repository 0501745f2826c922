// What the kit's service targets share: the kit held for one input with its
// reports dropped (bad input is what they feed it), and a wire and broker
// that take every call and answer none.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Core/Core.h"
#include "kit/Core/Log.h"
#include "kit/Core/Protocol.h"

namespace fuzz {

class QuietKit {
 public:
  QuietKit() : threshold_(Kit::EventLog::GetInstance()->GetThreshold()) {
    Kit::EventLog::GetInstance()->SetThreshold(Kit::EventLog::kCritical + 1);
    Kit::Core::Acquire();
  }
  ~QuietKit() {
    Kit::Core::Release();
    Kit::EventLog::GetInstance()->SetThreshold(threshold_);
  }
  QuietKit(const QuietKit&) = delete;
  QuietKit& operator=(const QuietKit&) = delete;

 private:
  int threshold_;
};

struct SilentWire : Kit::ProtocolEndPoint {
  Kit::Result Send(const Kit::Buffer&, uint32_t) override { return Kit::Result(true); }
  uint32_t GetConnectionId() const override { return 1; }
};

struct SilentBroker : Kit::ProtocolBroker {
  bool CallLocal(Kit::ClientProtocol*, Kit::CallContext*, const Kit::Buffer&) override { return false; }
};

}  // namespace fuzz
