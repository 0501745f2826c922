// Checksum plug-ins: a digest of a buffer appended to it and checked and
// stripped on the other side, and keys derived from repeated digests.
#pragma once
#include <cstdint>

#include "kit/Core/Buffer.h"
#include "kit/Plugins/Key.h"
#include "kit/Plugins/PluginObject.h"

namespace Kit {

class CallContext;

class ChecksumAlgorithm : public PluginObject {
 public:
  ChecksumAlgorithm() = default;
  ~ChecksumAlgorithm() override = default;

  // Appends the digest of the whole of input to output; false when the
  // digest cannot be made.
  virtual bool ComputeDigest(const Buffer& input, Buffer& output) = 0;
  // Whether a buffer may be processed at all.
  virtual bool CanProcess(const Buffer& buffer) const;
  virtual uint32_t GetDigestSize() const = 0;

  // The bytes a checksum takes: the digest size unless set smaller, in
  // which case the digest is folded: every byte from this index on is
  // XOR-ed into the byte before it, then the digest is cut to this size.
  uint8_t GetChecksumSize();
  // 1 to the digest size (0: the digest size at next use); false otherwise.
  bool SetChecksumSize(uint8_t size);

  // Appends the checksum of the whole buffer; false, appending nothing,
  // when the buffer may not be processed.
  bool Append(Buffer& buffer);
  // Cuts the trailing checksum off (the buffer stays shortened) and checks
  // it against the rest; false, with the buffer untouched, when the buffer
  // may not be processed or is shorter than a checksum.
  bool Verify(Buffer& buffer);

  // The key of rounds digests in a row: the input's, then each digest's;
  // the last digest is the key. A round count of 0 is refused.
  bool DeriveKey(const uint8_t* input, uint32_t size, uint32_t rounds, Key& key);
  // The same over a name's characters, without the terminator.
  bool DeriveKey(const char* name, uint32_t rounds, Key& key);
  // The same as the scheduler job "DeriveKey": starts context, then runs
  // kRoundsPerSlice rounds per run of the job (Ready again in between, so
  // other jobs run), stores the key (16 bytes for MD5) and ends context with
  // CallSuccess (CallFailure when a digest fails). False, with nothing
  // started, when context cannot start (a call in progress), without a kit
  // scheduler, or for a round count of 0. The input is copied; the job holds
  // references on context and key; this plug-in must outlive the call. A
  // context ended elsewhere stops the job at its next run, key untouched.
  bool DeriveKey(CallContext* context, const uint8_t* input, uint32_t size, uint32_t rounds, Key* key);
  static constexpr uint32_t kRoundsPerSlice = 256;

 private:
  bool ComputeChecksum(const Buffer& buffer, Buffer& checksum);

  uint8_t checksumSize_ = 0;
};

// A key derivation run a number of rounds at a time, so that a job can
// spread a long derivation over its time slices.
class KeyDerivation : public RootObject {
 public:
  KeyDerivation(ChecksumAlgorithm& algorithm, const uint8_t* input, uint32_t size, uint32_t rounds);
  // The copy of the input (a password, most often) and every digest are
  // wiped, never left in freed memory.
  ~KeyDerivation();
  KeyDerivation(const KeyDerivation&) = delete;
  KeyDerivation& operator=(const KeyDerivation&) = delete;

  // False for a round count of 0 or input that could not be copied.
  bool IsValid() const { return valid_; }
  uint32_t GetRoundsLeft() const { return roundsLeft_; }
  // Runs at most count more rounds; false when a digest fails.
  bool Run(uint32_t count);
  // The last digest as the key, once every round has run.
  bool StoreKey(Key& key) const;

 private:
  ChecksumAlgorithm& algorithm_;
  Buffer current_;
  uint32_t roundsLeft_;
  bool valid_;
};

}  // namespace Kit
