// Bones evaluated per second: a 40-bone skeleton (a spine of 8 with four
// limbs of 8) on an animation instance whose layer 0 plays a 120-frame reel
// that turns every bone and whose layer 1 plays a second reel, stepped by
// a 60 Hz frame and every bone evaluated after each step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "anim/AnimClass.h"
#include "anim/AnimManager.h"
#include "anim/AnimReel.h"
#include "anim/AnimationInst.h"
#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"
#include "platform/StreamManager.h"
#include "tools/AnimClassWriter.h"
#include "tools/AnimReelWriter.h"
#include "tools/ResourceWriter.h"

namespace {

constexpr int32_t kBones = 40;
constexpr int32_t kFrames = 120;

// A chunk body in a memory input whose symbols are the chunk's locals.
struct Body {
  Body(const std::vector<uint8_t>& bytes, const std::vector<std::string>& locals)
      : input(bytes.data(), static_cast<uint32_t>(bytes.size())) {
    for (const auto& name : locals) table.Add(vrk::Symbol(name.c_str()));
    input.SetSymbolTable(&table);
  }
  ~Body() { input.SetSymbolTable(nullptr); }
  vrk::SymbolTable table;
  vrk::MemoryInputStream input;
};

// Every bone turns about x and y, each a little out of step with its parent.
vrk::RefPtr<vrk::AnimReel> MakeReel(const char* name, float amplitude) {
  tools::AnimReelImage image;
  image.frames = kFrames;
  for (int32_t b = 0; b < kBones; ++b) {
    for (uint8_t axis = 0; axis < 2; ++axis) {
      std::vector<float> values;
      for (int32_t f = 0; f < kFrames; ++f) {
        values.push_back(amplitude * static_cast<float>((f * 7 + b * 13 + axis * 29) % 61 - 30) / 30.0f);
      }
      image.channels.push_back(
          {static_cast<uint16_t>(b + 1), 0, axis, tools::kReelUnc, tools::EncodeUncompressed(values)});
    }
  }
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  w.WriteI32(6);
  tools::AppendReelData6(w, image, locals);
  Body body(w.Data(), locals);
  vrk::RefPtr<vrk::AnimReelData> data = vrk::AnimReelData::Read(body.input, -1);
  return new (vrk::AnimReel::kCategory) vrk::AnimReel(data.Get(), vrk::Symbol(name), vrk::AnimManager::Get());
}

// States "run" and "sway", each looping its reel.
vrk::RefPtr<vrk::AnimClass> MakeClass() {
  tools::AnimClassImage c;
  auto state = [](const std::string& name, int32_t sequence) {
    tools::ClassState s;
    s.name = name;
    s.transitions = {{0, 0, {{1, sequence, 0, 0, 0}}}};
    return s;
  };
  c.states = {state("run", 0), state("sway", 1)};
  c.sequences = {{tools::TaggedRef(0), 0, "run"}, {tools::TaggedRef(2), 0, "sway"}};
  c.steps = {{0, 0}, {-1, 0}, {1, 0}, {-1, 0}};
  const float length = static_cast<float>(kFrames - 1) / 30.0f;
  c.clips = {{0.0f, length, 1.0f, tools::TaggedRef(0), 0, 0, 0, 0, 0, "run"},
             {0.0f, length, 1.0f, tools::TaggedRef(1), 0, 0, 0, 0, 0, "sway"}};
  c.reels = {{"run", ""}, {"sway", ""}};
  c.stateNames = {{"run", 0}, {"sway", 1}};
  std::vector<std::string> locals;
  tools::ResourceWriter w;
  tools::AppendAnimClass(w, c, locals);
  Body body(w.Take(), locals);
  return static_cast<vrk::AnimClass*>(vrk::AnimManager::Get()->GetClassResource()->Read(body.input, vrk::Symbol("bench")));
}

// Node i + 1 is bone i: a spine of 8 from the root, then four limbs of 8
// hanging from spine bones 2, 3, 5 and 6.
std::unique_ptr<vrk::Skeleton> MakeSkeleton() {
  std::vector<vrk::SkeletonNode> nodes;
  const int32_t limbRoots[4] = {2, 3, 5, 6};
  for (int32_t i = 0; i < kBones; ++i) {
    int32_t parent = i - 1;
    if (i >= 8 && (i - 8) % 8 == 0) parent = limbRoots[(i - 8) / 8];
    nodes.push_back({vrk::Vector3(0.1f * static_cast<float>(i % 8), 0.0f, 0.25f), static_cast<uint16_t>(i + 1), i,
                     parent});
  }
  return std::unique_ptr<vrk::Skeleton>(vrk::Skeleton::Build(nodes.data(), kBones));
}

void BM_LayeredInstanceBones(benchmark::State& state) {
  CreateStreamManager();
  vrk::CreateAnimManager(nullptr);
  {
    const vrk::RefPtr<vrk::AnimReel> run = MakeReel("run", 0.6f);
    const vrk::RefPtr<vrk::AnimReel> sway = MakeReel("sway", 0.2f);
    const vrk::RefPtr<vrk::AnimClass> cls = MakeClass();
    const std::unique_ptr<vrk::Skeleton> skeleton = MakeSkeleton();
    std::unique_ptr<vrk::AnimationInst> inst(vrk::AnimationInst::Create(cls.Get(), skeleton.get()));
    inst->PlayAnimation(vrk::Symbol("sway"), nullptr, 1);
    int64_t bones = 0;
    for (auto _ : state) {
      float dt = 1.0f / 60.0f;
      inst->Update(dt, nullptr, nullptr);
      inst->EvaluateAllBones();
      benchmark::DoNotOptimize(inst->GetMatrices()[kBones - 1]);
      bones += kBones;
    }
    state.SetItemsProcessed(bones);
    state.counters["bones"] = benchmark::Counter(static_cast<double>(bones), benchmark::Counter::kIsRate);
  }
  vrk::DestroyAnimManager();
  DestroyStreamManager();
}
BENCHMARK(BM_LayeredInstanceBones);

}  // namespace

BENCHMARK_MAIN();
