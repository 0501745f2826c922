// "bsdfile " chunk bodies (bone-dynamics tuning). Tuning that is read is
// bound to a small hanging skeleton, reset, pushed and stepped for a few
// frames of different lengths, which runs every link, sphere and collider
// it names.
#include <memory>
#include <vector>

#include "anim/AnimationInst.h"
#include "anim/BoneDynamics.h"
#include "anim/BsdFileType.h"
#include "foundation/ResourceInput.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(bsdfile) {
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::CreateBsdFileType();
    {
      std::vector<uint8_t> body(data, data + fuzz::CappedSize(size));
      vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
      vrk::RefPtr<vrk::RefObject> held(vrk::BoneDynamicsResource::Get()->Read(input, vrk::Symbol("fuzzed")));
      if (auto* tuning = static_cast<vrk::BoneDynamicsData*>(held.Get())) {
        const std::vector<vrk::SkeletonNode> nodes = {{vrk::Vector3(0, 0, 0), 1, 0, -1},
                                                      {vrk::Vector3(0, 0, 10), 2, 1, 0},
                                                      {vrk::Vector3(0, 0, 5), 3, 2, 1},
                                                      {vrk::Vector3(0, 0, 0), 4, 3, 2}};
        std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes.data(), 4));
        std::unique_ptr<vrk::AnimationInst> inst(vrk::AnimationInst::Create(skeleton.get(), nullptr));
        if (inst != nullptr) {
          vrk::CharScaleHandle handle(1, inst.get(), tuning);
          handle.GetSimulation().SetGroundPlane(vrk::Vector3(0, 0, 1), -2.0f);
          handle.Reset();
          const float frames[] = {0.0f, 1.0f / 60.0f, 0.05f, 0.003f, 1.0f / 30.0f, -1.0f};
          for (float frame : frames) {
            handle.ApplyImpulse(4, vrk::Vector3(1, 0, 0));
            float step = frame;
            handle.Update(step, nullptr);
            handle.PostUpdate();
            inst->InvalidateBones(-1);
            inst->EvaluateAllBones();
          }
        }
      }
    }
    vrk::DestroyBsdFileType();
    DestroyStreamManager();
  });
}
