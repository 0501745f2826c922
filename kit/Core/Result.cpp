#include "kit/Core/Result.h"

namespace Kit {

void TraceResult(const Result&, int) {}

uint32_t Result::GetCode() const {
  TraceResult(*this, 0);
  return code_;
}

}  // namespace Kit
