// "animatio" chunks: the input is a symbol list and a chunk body as the
// chunk-file loader hands them to the animation-class type, with two reels
// registered so that references can resolve. A class that is built has its
// resolved pointers walked the way the state machine walks them, an
// animation is made of every state name, and the first states are entered
// on the layers of an instance of the class that then steps a few frames.
#include <memory>

#include "anim/AnimClass.h"
#include "anim/AnimationInst.h"
#include "anim/AnimManager.h"
#include "anim/AnimReel.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"

namespace {

float Touch(const vrk::AnimTypedValue* v) { return v != nullptr ? v->AsFloat() : 0.0f; }

float Touch(const vrk::AnimBlend* b) {
  if (b == nullptr) return 0.0f;
  float sum = b->duration;
  if (b->curve != nullptr) sum += b->curve->Evaluate(nullptr, nullptr, 0.5f, 3.0f);
  if (b->triple != nullptr) sum += b->triple->v[2].z;
  if (b->events != nullptr) {
    for (int32_t i = 0; i < b->events->GetCount(); ++i) sum += Touch((*b->events)[i].argument);
  }
  return sum;
}

float Touch(const vrk::AnimClip* c) {
  if (c == nullptr) return 0.0f;
  float sum = c->in + Touch(c->blend);
  if (c->reel != nullptr) sum += c->reel->GetDuration();
  if (c->param != nullptr && c->param->data != nullptr) sum += c->param->data[c->param->size - 1];
  if (c->noise != nullptr && c->noise->GetCount() > 0) sum += (*c->noise)[0].amplitude.x;
  return sum;
}

float Walk(const vrk::AnimClassData& d) {
  float sum = 0.0f;
  for (int32_t s = 0; s < d.states.GetCount(); ++s) {
    const vrk::AnimState& state = d.states[s];
    for (int32_t t = 0; t < state.transitions.GetCount(); ++t) {
      const vrk::AnimTransition& tr = state.transitions[t];
      sum += Touch(tr.argument);
      for (int32_t a = 0; a < tr.actions.GetCount(); ++a) {
        const vrk::AnimAction& action = tr.actions[a];
        sum += Touch(action.blend) + Touch(action.argument);
        if (action.sequence != nullptr) {
          for (const vrk::AnimStep* step = action.sequence->steps; step != nullptr && step->clipIndex >= 0; ++step) {
            sum += Touch(step->clip) + Touch(step->blend);
          }
        }
        if (action.record != nullptr && action.record->param != nullptr) sum += action.record->param->size;
      }
    }
    if (state.hold.target != nullptr) sum += static_cast<float>(state.hold.target->transitions.GetCount());
  }
  for (int32_t i = 0; i < d.values.GetCount(); ++i) {
    const vrk::AnimTypedValue& v = d.values[i];
    if (v.type == 3 && v.pointer != nullptr) sum += static_cast<const char*>(v.pointer)[0];
    if (v.type >= 12 && v.pointer != nullptr) sum += static_cast<float>(*static_cast<const int32_t*>(v.pointer));
  }
  return sum;
}

// An instance of the class (its initial state on layer 0) plays the first
// states on layers 0 to 2 and is stepped a few frames.
void Run(vrk::AnimClass* cls) {
  const vrk::SkeletonNode nodes[] = {{vrk::Vector3(0, 0, 0), 1, 0, -1}, {vrk::Vector3(0, 0, 1), 2, 1, 0}};
  std::unique_ptr<vrk::Skeleton> skeleton(vrk::Skeleton::Build(nodes, 2));
  std::unique_ptr<vrk::AnimationInst> inst(vrk::AnimationInst::Create(cls, skeleton.get()));
  if (inst == nullptr) return;
  const vrk::AnimClassData& data = cls->GetData();
  for (int32_t i = 0; i < data.states.GetCount() && i < 6; ++i) inst->PlayAnimationIndex(i, nullptr, i % 3);
  for (int32_t step = 0; step < 4; ++step) {
    float dt = 0.4f;
    vrk::BoneTransform motion;
    inst->Update(dt, &motion, nullptr);
    inst->EvaluateAllBones();
  }
}

}  // namespace

VX_FUZZ_TARGET(anim_class) {
  CreateStreamManager();
  vrk::CreateAnimManager(nullptr);
  {
    vrk::AnimManager& manager = *vrk::AnimManager::Get();
    vrk::AnimReelData reelData;
    reelData.rate = 30.0f;
    reelData.frameCount = 2;
    vrk::RefPtr<vrk::AnimReel> walk(
        new (vrk::AnimReel::kCategory) vrk::AnimReel(&reelData, vrk::Symbol("walk"), &manager));
    vrk::RefPtr<vrk::AnimReel> missing(new (vrk::AnimReel::kCategory)
                                           vrk::AnimReel(&reelData, vrk::Symbol(vrk::AnimManager::kMissingReelName), &manager));
    fuzz::BodyInput body(data, fuzz::CappedSize(size));
    vrk::RefPtr<vrk::RefObject> held(manager.GetClassResource()->Read(body.Input(), vrk::Symbol("fuzzed")));
    if (auto* cls = static_cast<vrk::AnimClass*>(held.Get())) {
      volatile float sink = Walk(cls->GetData());
      (void)sink;
      for (const auto& entry : cls->GetData().stateNames) {
        vrk::RefPtr<vrk::AnimationRef> ref = manager.CreateAnimation(cls, entry.first, nullptr);
      }
      cls->FindAnimation(vrk::Symbol("default"));
      Run(cls);
    }
    vrk::RefPtr<vrk::AnimationRef> once = manager.CreateReelAnimation(walk.Get(), nullptr, 0.1f);
  }
  vrk::DestroyAnimManager();
  DestroyStreamManager();
}
