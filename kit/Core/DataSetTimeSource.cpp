#include "kit/Core/DataSetTimeSource.h"

#include <atomic>

namespace Kit {
namespace {
std::atomic<DataSetTimeSource::Function> s_source{nullptr};
}

void DataSetTimeSource::Install(Function source) { s_source.store(source); }

DataSetTimeSource::Function DataSetTimeSource::Get() { return s_source.load(); }

Time DataSetTimeSource::GetTime() {
  const Function source = s_source.load();
  return source ? source() : Time(0);
}

}  // namespace Kit
