// The checksum plug-in over MD5 (RFC 1321): a 16-byte digest.
#pragma once

#include "kit/Plugins/ChecksumAlgorithm.h"

namespace Kit {

class MD5Checksum : public ChecksumAlgorithm {
 public:
  static constexpr uint32_t kDigestSize = 16;

  bool ComputeDigest(const Buffer& input, Buffer& output) override;
  uint32_t GetDigestSize() const override { return kDigestSize; }
};

}  // namespace Kit
