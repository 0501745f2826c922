// The window of a query's results that a service client asks for: the
// first result wanted and how many, streamed as two u32 in that order.
#pragma once
#include <cstdint>

#include "kit/Core/MemoryManager.h"

namespace Kit {

class Message;

class ResultRange : public RootObject {
 public:
  ResultRange() = default;
  ResultRange(uint32_t offset, uint32_t size) : m_offset(offset), m_size(size) {}
  virtual ~ResultRange() = default;
  virtual uint32_t GetOffset() const { return m_offset; }
  virtual uint32_t GetSize() const { return m_size; }

  bool AddToMessage(Message& message) const;
  // False, with the range unchanged, when the two values do not read.
  bool ExtractFromMessage(Message& message);

  uint32_t m_offset = 0;
  uint32_t m_size = 0;
};

}  // namespace Kit
