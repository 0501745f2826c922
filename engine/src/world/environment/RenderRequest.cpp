#include "world/environment/RenderRequest.h"

#include "render/device/DrawCallbackHandle.h"
#include "render/device/RenderDevice.h"
#include "world/cells/Cell.h"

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

void RunRenderRequests(PS2RenderDevice* device, const Array<Cell*>& drawnCells, int32_t viewPass) {
  RenderRequestSet* set = RenderRequestSet::Get();
  if (set == nullptr) return;
  if (set->GetAnswerCallback() != nullptr) {
    // Requests a callback adds wait for the next view.
    const int32_t count = set->GetCount();
    for (int32_t i = 0; i < count && i < set->GetCount(); ++i) {
      RenderRequest* request = set->GetRequest(i);
      if (request == nullptr) continue;
      const int32_t drawKey = NextDrawKey();
      if (PS2RenderDevice* passDevice = GetRenderDevice()) passDevice->IncrementFrameNumber();
      RenderDeviceObject* result = request->Execute(device, drawKey);
      for (Cell* cell : drawnCells) cell->DrawRenderGroupPass(Cell::kSecondPass, viewPass);
      set->Answer(i, result);
    }
  }
  set->Clear();
}

}  // namespace vrk
