// The world's decal projector: holds one texture projection at a time and,
// during the next world draw (inside the open pass), captures the receiving
// meshes under it into a decal mesh and hands that to whoever asked.
#pragma once

#include "render/decals/Decal.h"

namespace vrk {

class DecalProjector {
 public:
  // Called with the new mesh (the callee owns it; null when nothing was
  // caught or the capture could not open).
  using ReadyFn = void (*)(void* context, Decal* mesh);
  // Runs the capture pass over the receiving meshes.
  using ReceiversFn = void (*)(void* context);

  // Takes the projection; false (nothing kept) while one is outstanding.
  bool Request(const DecalDescription& desc, ReadyFn ready, void* context);
  bool IsPending() const { return ready_ != nullptr; }
  // Forgets an outstanding request without calling back.
  void Cancel() { ready_ = nullptr; }
  // The outstanding projection's capture over the receivers, then its
  // completion; nothing without a request.
  void Run(PS2RenderDevice& device, ReceiversFn receivers, void* receiversContext);

 private:
  DecalDescription desc_;
  ReadyFn ready_ = nullptr;
  void* context_ = nullptr;
};

// The world's receivers: the placed models of the world scene's visible
// cells, each captured with its transform.
void CaptureVisibleCells(void* unused);

}  // namespace vrk
