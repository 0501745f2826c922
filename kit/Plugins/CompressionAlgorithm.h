// Compression plug-ins: a buffer into a new, shorter form and back.
#pragma once

#include "kit/Core/Buffer.h"
#include "kit/Plugins/PluginObject.h"

namespace Kit {

class CompressionAlgorithm : public PluginObject {
 public:
  // Replaces output by the compressed form of input; false when it cannot.
  virtual bool Compress(const Buffer& input, Buffer& output) = 0;
  // Replaces output by the bytes input was made from; false (output empty)
  // for input that is not a valid compressed form.
  virtual bool Decompress(const Buffer& input, Buffer& output) = 0;
  // The most the compressed form is longer than its input.
  virtual uint32_t GetMaxGrowth() const { return 0; }
};

}  // namespace Kit
