#include "kit/Plugins/ChecksumAlgorithm.h"

#include <cstring>

#include "kit/Core/CallContext.h"
#include "kit/Core/Job.h"
#include "kit/Core/Scheduler.h"
#include "kit/Core/SystemError.h"

namespace Kit {
namespace {

// A key derivation spread over scheduler runs, one slice of rounds each.
class DeriveKeyJob : public Job {
 public:
  DeriveKeyJob(ChecksumAlgorithm& algorithm, CallContext* context, const uint8_t* input, uint32_t size,
               uint32_t rounds, Key* key)
      : Job("DeriveKey"), derivation_(algorithm, input, size, rounds), context_(context), key_(key) {
    context_->AcquireRef();
    key_->AcquireRef();
  }
  ~DeriveKeyJob() override {
    key_->ReleaseRef();
    context_->ReleaseRef();
  }
  bool IsValid() const { return derivation_.IsValid(); }

  // Runs under the scheduler lock, like every state change of the context.
  void Execute() override {
    if (context_->GetState() != CallContext::kCallInProgress) return;  // ended elsewhere
    if (!derivation_.Run(ChecksumAlgorithm::kRoundsPerSlice)) {
      context_->SetState(CallContext::kCallFailure, Result(Result::kFailure));
      return;
    }
    if (derivation_.GetRoundsLeft() > 0) {
      SetState(kReady);  // queued again behind the other ready jobs
      return;
    }
    if (derivation_.StoreKey(*key_)) {
      context_->SetState(CallContext::kCallSuccess, Result(Result::kSuccess));
    } else {
      context_->SetState(CallContext::kCallFailure, Result(Result::kFailure));
    }
  }

 private:
  KeyDerivation derivation_;
  CallContext* context_;
  Key* key_;
};

}  // namespace

bool ChecksumAlgorithm::CanProcess(const Buffer&) const { return true; }

uint8_t ChecksumAlgorithm::GetChecksumSize() {
  if (checksumSize_ == 0) {
    const uint32_t digest = GetDigestSize();
    checksumSize_ = static_cast<uint8_t>(digest < 255 ? digest : 255);
  }
  return checksumSize_;
}

bool ChecksumAlgorithm::SetChecksumSize(uint8_t size) {
  if (size > GetDigestSize()) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  checksumSize_ = size;
  return true;
}

bool ChecksumAlgorithm::ComputeChecksum(const Buffer& buffer, Buffer& checksum) {
  checksum.Clear();
  if (!ComputeDigest(buffer, checksum)) return false;
  const uint32_t size = GetChecksumSize();
  if (size == 0 || checksum.GetSize() < size) return false;
  uint8_t* d = checksum.GetData();
  for (uint32_t i = size; i < checksum.GetSize(); ++i) d[size - 1] ^= d[i];
  return checksum.SetSize(size);
}

bool ChecksumAlgorithm::Append(Buffer& buffer) {
  if (!CanProcess(buffer)) return false;
  Buffer checksum(32);
  if (!ComputeChecksum(buffer, checksum)) return false;
  return buffer.Write(checksum.GetData(), checksum.GetSize());
}

bool ChecksumAlgorithm::Verify(Buffer& buffer) {
  const uint32_t size = GetChecksumSize();
  if (!CanProcess(buffer) || buffer.GetSize() < size) return false;
  const uint32_t rest = buffer.GetSize() - size;
  uint8_t received[256];
  std::memcpy(received, buffer.GetData() + rest, size);
  buffer.SetSize(rest);
  Buffer checksum(32);
  if (!ComputeChecksum(buffer, checksum)) return false;
  return std::memcmp(checksum.GetData(), received, size) == 0;
}

bool ChecksumAlgorithm::DeriveKey(const uint8_t* input, uint32_t size, uint32_t rounds, Key& key) {
  KeyDerivation derivation(*this, input, size, rounds);
  return derivation.IsValid() && derivation.Run(rounds) && derivation.StoreKey(key);
}

bool ChecksumAlgorithm::DeriveKey(const char* name, uint32_t rounds, Key& key) {
  if (!name) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  return DeriveKey(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name)), rounds, key);
}

bool ChecksumAlgorithm::DeriveKey(CallContext* context, const uint8_t* input, uint32_t size, uint32_t rounds,
                                  Key* key) {
  Scheduler* scheduler = Scheduler::GetInstance();
  if (!context || !key || !scheduler) {
    SystemError::SignalError(kErrInvalidParameter);
    return false;
  }
  ScopedSchedulerLock hold;
  DeriveKeyJob* job = new DeriveKeyJob(*this, context, input, size, rounds, key);
  bool started = job->IsValid() && context->Start();
  if (started && !scheduler->Queue(job)) {
    context->SetState(CallContext::kCallFailure, Result(Result::kFailure));
    started = false;
  }
  job->ReleaseRef();  // the scheduler holds its own while the job is queued
  return started;
}

KeyDerivation::KeyDerivation(ChecksumAlgorithm& algorithm, const uint8_t* input, uint32_t size, uint32_t rounds)
    : algorithm_(algorithm), current_(size ? size : 1), roundsLeft_(rounds), valid_(rounds > 0 && (input || !size)) {
  if (!valid_) {
    SystemError::SignalError(kErrInvalidParameter);
    return;
  }
  if (size && !current_.Write(input, size, 0)) valid_ = false;
}

namespace {

void Wipe(Buffer& buffer) {
  if (buffer.GetData() != nullptr && buffer.GetSize() > 0) explicit_bzero(buffer.GetData(), buffer.GetSize());
}

}  // namespace

KeyDerivation::~KeyDerivation() { Wipe(current_); }

bool KeyDerivation::Run(uint32_t count) {
  if (!valid_) return false;
  for (; count > 0 && roundsLeft_ > 0; --count, --roundsLeft_) {
    Buffer digest(32);
    const bool made = algorithm_.ComputeDigest(current_, digest);
    Wipe(current_);
    if (!made) {
      Wipe(digest);
      return false;
    }
    current_ = digest;
    Wipe(digest);
  }
  return true;
}

bool KeyDerivation::StoreKey(Key& key) const {
  if (!valid_ || roundsLeft_ > 0) return false;
  return key.Assign(current_.GetData(), current_.GetSize());
}

}  // namespace Kit
