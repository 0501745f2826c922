// One frame of the render device, built and drawn: BeginFrame, a cleared
// pass with n packets filed through the render queue (one state object per
// eight packets, so texture batches are flushed as in a scene), the chain
// built at FlushDrawLists, EndFrame; the frame is sent to the GS at the
// VBlank that shows it (the clear, the packets' state blocks and the copy to
// the display buffer), which the next BeginFrame waits for.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/gs/Gs.h"
#include "render/device/RenderDevice.h"
#include "support/EeRunner.h"

namespace {

// A texture-like state object whose upload is one A+D write.
class BenchState : public RenderState {
 public:
  explicit BenchState(uint32_t pages) : RenderState(MakeHandle(pages, Residency::Cached)) {}
  void Upload(RenderFrame& frame, float) override {
    uint32_t* q = frame.AllocQwords(3);
    if (!q) return;
    rchain::WriteTag(q, rchain::kCnt, 2, 0, 0, 0);
    rchain::WriteGifTag(q + 4, 1, true, 0, false, 1, 0xE);
    rchain::WriteAd(q + 8, console::gs::LABEL, 0);
  }
};

void BM_RenderFrame(benchmark::State& state) {
  const auto packets = static_cast<uint32_t>(state.range(0));
  console::test::RunOnEe([&] {
    PS2RenderDevice* device = CreateRenderDevice(false, 0xF000);
    std::vector<BenchState> states(packets / 8 + 1, BenchState(2));
    for (auto _ : state) {
      device->BeginFrame(1.0f / 60);
      device->SetView(PS2RenderDevice::View());
      RenderFrame& frame = *device->BuildingFrame();
      for (uint32_t i = 0; i < packets; ++i) {
        uint32_t* q = frame.AllocQwords(1);
        rchain::WriteTag(q, rchain::kNext, 0, 0, 0, 0);
        const uint32_t p = RenderFrame::AddrOf(q);
        RenderQueue::AddTextured(frame, p, p + 4, &states[i / 8], rstate::Key(i % 3 << 2, rstate::Blend(i % 2)),
                                 static_cast<int>(i % 4), static_cast<float>(i), static_cast<float>(i));
      }
      device->FlushDrawLists();
      device->EndFrame();
    }
    DestroyRenderDevice();
  });
  state.SetItemsProcessed(state.iterations() * packets);
}
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
