#include "kit/Services/ResultRange.h"

#include "kit/Plugins/Message.h"

namespace Kit {

bool ResultRange::AddToMessage(Message& m) const { return m.AddUInt32(m_offset) && m.AddUInt32(m_size); }

bool ResultRange::ExtractFromMessage(Message& m) {
  uint32_t offset = 0, size = 0;
  if (!m.ExtractUInt32(offset) || !m.ExtractUInt32(size)) return false;
  m_offset = offset;
  m_size = size;
  return true;
}

}  // namespace Kit
