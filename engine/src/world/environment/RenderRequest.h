// Render requests: one-shot drawings that the world view executes in its
// extra passes after the cells, each answered through the set's callback
// with the result the drawing gave. The set is emptied after every world
// view, answered or not.
#pragma once
#include <cstdint>

#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Singleton.h"

class PS2RenderDevice;
class RenderDeviceObject;

namespace vrk {

class Cell;

// A drawing asked of the render device for one world view.
class RenderRequest {
 public:
  virtual ~RenderRequest() = default;
  // Draws on the device (null outside a frame) with the pass's draw key
  // and gives the result, owned by whoever the set hands it to (null for
  // none).
  virtual RenderDeviceObject* Execute(PS2RenderDevice* device, int32_t drawKey) = 0;
};

class RenderRequestSet : public Singleton<RenderRequestSet> {
 public:
  static constexpr MemCategory kCategory = kMemVrkScene;
  static constexpr int kInitialCapacity = 2;
  // Receives (request, result, user value); the result becomes its own.
  using AnswerFn = void (*)(RenderRequest* request, RenderDeviceObject* result, uint32_t userValue);

  void SetAnswerCallback(AnswerFn callback) { answer_ = callback; }
  AnswerFn GetAnswerCallback() const { return answer_; }
  // Queues a request (not owned) with its user value; false when memory is
  // short.
  bool Add(RenderRequest* request, uint32_t userValue);
  int32_t GetCount() const { return requests_.GetCount(); }
  RenderRequest* GetRequest(int32_t i) const { return requests_[i]; }
  uint32_t GetUserValue(int32_t i) const { return values_[i]; }

  // Hands the result to the callback with the request and user value at
  // index, or releases it without a callback; both slots become 0. An index
  // outside the set only releases the result.
  void Answer(int32_t index, RenderDeviceObject* result);
  void Clear();

 private:
  Array<RenderRequest*> requests_{kInitialCapacity, kCategory};
  Array<uint32_t> values_{kInitialCapacity, kCategory};
  AnswerFn answer_ = nullptr;
};

// The world view's extra pass for the requests: with an answer callback,
// each request queued when the pass began is executed with a new draw key
// and a new pass number, the cells the view drew draw their render groups'
// second pass into it (given the view's pass number), and the request is
// answered with its result; then the set is emptied either way.
void RunRenderRequests(PS2RenderDevice* device, const Array<Cell*>& drawnCells, int32_t viewPass);

}  // namespace vrk
