// Skeletons from node lists as a model file gives them: 8 bytes a node
// (u16 node id, i16 own index, i16 parent index, i16 height of the bind
// position). A list that builds is posed by a local filter on every bone and
// every bone is evaluated, which walks every parent chain.
#include <memory>
#include <vector>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimationInst.h"
#include "anim/BoneMask.h"
#include "fuzz/FuzzTarget.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(skeleton) {
  console::test::RunOnEe([&] {
    std::vector<vrk::SkeletonNode> nodes;
    for (size_t at = 0; at + 8 <= size && nodes.size() < 4096; at += 8) {
      auto half = [&](size_t i) { return static_cast<int16_t>(data[at + i] | data[at + i + 1] << 8); };
      nodes.push_back({vrk::Vector3(0, 0, half(6)), static_cast<uint16_t>(half(0)), half(2), half(4)});
    }
    std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes.data(), static_cast<int32_t>(nodes.size())));
    if (skeleton == nullptr) return;
    for (const vrk::SkeletonNode& node : nodes) skeleton->GetBone(node.nodeId);
    std::unique_ptr<vrk::AnimationInst> inst(vrk::AnimationInst::Create(skeleton.get(), nullptr));
    if (inst == nullptr) return;
    vrk::AnimLayerPlayer player(inst.get(), &inst->GetFilterTable(), 0);
    auto* mask = new vrk::BoneMask(10);
    mask->flags = vrk::BoneMask::kOwnedByFilter;
    inst->GetFilterTable().Install(&player, new vrk::LocalFilter(&player, mask));
    inst->EvaluateAllBones();
    inst.reset();
  });
}
