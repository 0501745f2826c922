#include "world/RenderRequest.h"

#include "render/DrawCallbackHandle.h"
#include "render/RenderDevice.h"

namespace vrk {

bool RenderRequestSet::Add(RenderRequest* request, uint32_t userValue) {
  const int count = requests_.GetCount();
  if (requests_.Add(request) == count) return false;
  if (values_.Add(userValue) == count) {
    requests_.PopBack();
    return false;
  }
  return true;
}

void RenderRequestSet::Answer(int32_t index, RenderDeviceObject* result) {
  const bool inSet = index >= 0 && index < requests_.GetCount();
  if (inSet && answer_ != nullptr) {
    answer_(requests_[index], result, values_[index]);
  } else if (result != nullptr) {
    result->Release();
  }
  if (inSet) {
    requests_[index] = nullptr;
    values_[index] = 0;
  }
}

void RenderRequestSet::Clear() {
  requests_.Clear();
  values_.Clear();
}

void RunRenderRequests(PS2RenderDevice* device) {
  RenderRequestSet* set = RenderRequestSet::Get();
  if (set == nullptr) return;
  if (set->GetAnswerCallback() != nullptr) {
    // Requests a callback adds wait for the next view.
    const int32_t count = set->GetCount();
    for (int32_t i = 0; i < count && i < set->GetCount(); ++i) {
      RenderRequest* request = set->GetRequest(i);
      const int32_t drawKey = NextDrawKey();
      RenderDeviceObject* result = request != nullptr ? request->Execute(device, drawKey) : nullptr;
      set->Answer(i, result);
    }
  }
  set->Clear();
}

}  // namespace vrk
