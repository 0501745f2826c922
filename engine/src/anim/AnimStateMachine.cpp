#include "anim/AnimStateMachine.h"

#include <cmath>
#include <cstring>

#include "anim/AnimLayerPlayer.h"
#include "anim/AnimReel.h"
#include "anim/AnimationInst.h"
#include "anim/LayerFilterTable.h"
#include "foundation/DebugOutput.h"
#include "foundation/Random.h"

namespace vrk {

namespace {

void AddVector(Vector3& out, const Vector3& v) {
  out.x += v.x;
  out.y += v.y;
  out.z += v.z;
}

void AddTriple(BoneTransform& out, const AnimVectorTriple& triple) {
  AddVector(out.translation, triple.v[0]);
  AddVector(out.rotation, triple.v[1]);
  AddVector(out.scale, triple.v[2]);
}

const AnimTypedValue* Value(const void* argument) { return static_cast<const AnimTypedValue*>(argument); }

// The text of a string argument, or null.
const char* Text(const void* argument) {
  const AnimTypedValue* v = Value(argument);
  return v != nullptr && v->type == 3 ? static_cast<const char*>(v->pointer) : nullptr;
}

template <class T>
const T* At(const Array<T>& list, int32_t i) {
  return i >= 0 && i < list.GetCount() ? &list[i] : nullptr;
}

int32_t g_nesting = 0;

const char* StateName(const AnimLayerPlayer* player) {
  const AnimState* state = player != nullptr ? player->GetState() : nullptr;
  return state != nullptr ? state->name.GetText() : nullptr;
}

}  // namespace

// ---- Entering states ----

void AnimStateMachine::Enter(AnimLayerPlayer* player) { ++player->busy_; }

bool AnimStateMachine::Leave(AnimLayerPlayer* player) {
  if (--player->busy_ != 0 || player->doomed_ == 0) return false;
  delete player;
  return true;
}

void AnimStateMachine::SetPendingState(AnimLayerPlayer* player, const AnimState* state, void* context) {
  if (player == nullptr) return;
  const AnimAction* exit = player->exitAction_;
  if (exit != nullptr && state != player->pending_ && state != player->state_) {
    player->exitAction_ = nullptr;
    if (exit->function != nullptr) exit->function(exit->argument, player, context);
  }
  player->pending_ = state;
  player->filterDriven_ = 0;
}

void AnimStateMachine::MakeFilterDriven(AnimLayerPlayer* player, void* context) {
  if (player == nullptr) return;
  // The filter poses the layer from now on: the reel and its frame cache
  // are given up (dropping the reel keeps the cache's user count right).
  if (player->filterDriven_ == 0 && player->clip_ != nullptr) player->ChangeReel(nullptr);
  SetPendingState(player, nullptr, context);
  player->state_ = nullptr;
  player->filterDriven_ = 1;
}

void AnimStateMachine::RunAction(const AnimAction& action, AnimLayerPlayer* player, AnimationInst* instance,
                                 void* context) {
  switch (action.type) {
    case 1: {
      const AnimBlend* blend = action.blend;
      if (blend == nullptr) {
        // Without a blend of its own the sequence takes the leaving state's,
        // unless its first step or that step's clip brings one.
        const AnimStep* first = action.sequence != nullptr ? action.sequence->steps : nullptr;
        const bool ownBlend =
            first != nullptr && (first->blend != nullptr || (first->clip != nullptr && first->clip->blend != nullptr));
        if (!ownBlend && player->state_ != nullptr) blend = player->state_->blend;
      }
      player->PlaySequence(action.sequence, blend, context);
      break;
    }
    case 3:
      if (instance != nullptr) instance->PlayAnimationRecord(action.state, context, action.extra);
      break;
    case 4:
      if (instance != nullptr) instance->PlayClip(action.sequence, action.blend, context, action.extra);
      break;
    case 6:
      if (action.function != nullptr) action.function(action.argument, player, context);
      break;
    case 7: player->exitAction_ = &action; break;
    default: break;  // type 5 and unknown types do nothing on entry
  }
}

int32_t AnimStateMachine::EnterState(const AnimClassData* data, AnimLayerPlayer* player, const AnimState* state,
                                     AnimationInst* instance, void* context) {
  if (player == nullptr) return 0;
  if (instance == nullptr) instance = player->GetInstance();
  if (g_nesting >= kMaxNesting) {
    ReportError("AnimStateMachine: state \"%s\" is started from more than %d nested state entries; not entered\n",
                state != nullptr ? state->name.GetText() : "", kMaxNesting);
    return 0;
  }
  ++g_nesting;
  Enter(player);
  SetPendingState(player, state, context);
  const AnimState* current = state;
  int32_t chain = 0;
  while (current != nullptr && player->doomed_ == 0) {
    const AnimTransition* chosen = nullptr;
    for (const AnimTransition& t : current->transitions) {
      if (t.condition != nullptr && t.condition(data, player, t.argument, current, context)) {
        chosen = &t;
        break;
      }
    }
    // No transition, or none that holds: the state is entered as it is.
    if (chosen == nullptr) break;
    const AnimState* next = nullptr;
    bool stay = false;
    for (const AnimAction& action : chosen->actions) {
      if (player->doomed_ != 0) break;
      if (action.type == 2) {
        if (action.state == current) {
          stay = true;
          break;
        }
        if (action.state != nullptr) next = action.state;
        continue;
      }
      RunAction(action, player, instance, context);
    }
    if (stay || next == nullptr) break;
    if (++chain >= kMaxChain) {
      ReportError("AnimStateMachine: state \"%s\" chains through more than %d states; stopped there\n",
                  current->name.GetText(), kMaxChain);
      break;
    }
    current = next;
  }
  if (player->doomed_ == 0) {
    player->state_ = current;
    if (current == nullptr && player->table_ != nullptr) player->table_->Remove(player);
  }
  Leave(player);
  --g_nesting;
  return 1;
}

int32_t AnimStateMachine::EnterStateIndex(const AnimClassData* data, AnimLayerPlayer* player, int32_t index,
                                          AnimationInst* instance, void* context) {
  const int32_t count = data != nullptr ? data->states.GetCount() : 0;
  if (index < -1 || index >= count) return 0;
  return EnterState(data, player, index < 0 ? nullptr : &data->states[index], instance, context);
}

int32_t AnimStateMachine::Tick(AnimLayerPlayer* player, float& dt, BoneTransform* motion, const AnimClassData* data,
                               void* context) {
  if (player == nullptr || (player->state_ == nullptr && player->filterDriven_ == 0)) return kStateFinished;
  Enter(player);
  int32_t result = 0;
  // A filter-driven layer has no state to enter again: doing so would stop
  // it and take its filter away.
  if (player->filterDriven_ == 0 && player->IsClipAtEnd() && player->IsAtTerminator()) {
    EnterState(data, player, player->pending_, player->GetInstance(), context);
  }
  if (player->doomed_ == 0 && player->filterDriven_ == 0) {
    result = player->AdvanceSequence(dt, motion, context);
    const AnimState* pending = player->pending_;
    if (player->doomed_ == 0 && pending != nullptr && pending->hold.condition != nullptr &&
        !pending->hold.condition(data, player, pending->hold.argument, pending, context)) {
      EnterState(data, player, pending->hold.target, player->GetInstance(), context);
    } else if (player->doomed_ == 0 && player->IsClipAtEnd() && player->IsAtTerminator() &&
               player->pending_ == player->state_) {
      result |= kStateFinished;
    }
  }
  // A player whose layer was stopped during the step reports the state
  // finished.
  if (player->doomed_ != 0) result |= kStateFinished;
  Leave(player);
  return result;
}

// ---- Total motion ----

void GetClipMotion(const AnimClip* clip, BoneTransform& out, bool excludeBlend) {
  out = BoneTransform{};
  if (clip == nullptr) return;
  if (!excludeBlend && clip->blend != nullptr && clip->blend->triple != nullptr) AddTriple(out, *clip->blend->triple);
  if (clip->triple != nullptr) {
    AddTriple(out, *clip->triple);
    return;
  }
  if (clip->reel == nullptr) return;
  const float sign = clip->speed < 0.0f ? -1.0f : 1.0f;
  for (uint8_t axis = 0; axis < 3; ++axis) {
    float r = clip->reel->SampleDelta(0, 0, axis, clip->in, clip->out, nullptr);
    float t = clip->reel->SampleDelta(0, 1, axis, clip->in, clip->out, nullptr);
    if (r == kNoChannelValue) r = 0.0f;
    if (t == kNoChannelValue) t = 0.0f;
    (&out.rotation.x)[axis] += r * sign;
    (&out.translation.x)[axis] += t * sign;
  }
}

void GetSequenceMotion(const AnimSequence* sequence, BoneTransform& out) {
  out = BoneTransform{};
  if (sequence == nullptr) return;
  for (const AnimStep* step = sequence->steps; step != nullptr && step->clip != nullptr; ++step) {
    if (sequence->stepsEnd != nullptr && step >= sequence->stepsEnd) break;
    BoneTransform part;
    const bool stepTriple = step->blend != nullptr && step->blend->triple != nullptr;
    GetClipMotion(step->clip, part, stepTriple);
    if (stepTriple) AddTriple(part, *step->blend->triple);
    AddVector(out.translation, part.translation);
    AddVector(out.rotation, part.rotation);
    // Scales add as their change from 1, so unscaled steps keep 1.
    out.scale.x += part.scale.x - 1.0f;
    out.scale.y += part.scale.y - 1.0f;
    out.scale.z += part.scale.z - 1.0f;
  }
}

float GetSequenceLength(const AnimSequence* sequence) {
  float length = 0.0f;
  if (sequence == nullptr) return length;
  for (const AnimStep* step = sequence->steps; step != nullptr && step->clip != nullptr; ++step) {
    if (sequence->stepsEnd != nullptr && step >= sequence->stepsEnd) break;
    const AnimClip& clip = *step->clip;
    if (clip.speed != 0.0f) length += std::fabs((clip.out - clip.in) / clip.speed);
  }
  return length;
}

float GetAnimationMotion(const AnimationRef& animation, BoneTransform& out) {
  out = BoneTransform{};
  const AnimState* state = animation.GetState();
  if (state == nullptr) return 0.0f;
  for (const AnimTransition& transition : state->transitions) {
    for (const AnimAction& action : transition.actions) {
      if (action.sequence == nullptr) continue;
      GetSequenceMotion(action.sequence, out);
      return GetSequenceLength(action.sequence);
    }
  }
  return state->length;
}

// ---- Built-in conditions ----

bool ConditionState(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState*,
                    void*) {
  const AnimTypedValue* v = Value(argument);
  if (data == nullptr || v == nullptr) return false;
  return At(data->states, v->raw) == player->GetState();
}

bool ConditionClip(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState*, void*) {
  const AnimTypedValue* v = Value(argument);
  if (data == nullptr || v == nullptr) return false;
  return At(data->clips, v->raw) == player->GetClassClip();
}

bool ConditionSequence(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState*,
                       void*) {
  const AnimTypedValue* v = Value(argument);
  if (data == nullptr || v == nullptr) return false;
  return At(data->sequences, v->raw) == player->GetSequence();
}

bool ConditionRandom(const AnimClassData*, AnimLayerPlayer*, const void* argument, const AnimState*, void*) {
  const AnimTypedValue* v = Value(argument);
  return v != nullptr && RandomFloat(0.0f, 1.0f) < v->AsFloat();
}

bool ConditionLayerState(const AnimClassData* data, AnimLayerPlayer* player, const void* argument, const AnimState*,
                         void*) {
  const AnimTypedValue* v = Value(argument);
  if (data == nullptr || v == nullptr || v->type < 12 || player->GetInstance() == nullptr) return false;
  // Three integers of the pool: layer, unused, state index.
  const auto* words = static_cast<const int32_t*>(v->pointer);
  if (words == nullptr || words < data->integers.begin() || words + 3 > data->integers.end()) return false;
  const AnimLayerPlayer* other = player->GetInstance()->GetLayerPlayer(words[0]);
  return other != nullptr && other->GetState() == At(data->states, words[2]);
}

bool ConditionStateName(const AnimClassData*, AnimLayerPlayer* player, const void* argument, const AnimState*,
                        void*) {
  const char* name = StateName(player);
  const char* text = Text(argument);
  return name != nullptr && text != nullptr && std::strcmp(name, text) == 0;
}

bool ConditionClipAtEnd(const AnimClassData*, AnimLayerPlayer* player, const void*, const AnimState*, void*) {
  return player->IsClipAtEnd();
}

bool ConditionSequenceEnded(const AnimClassData*, AnimLayerPlayer* player, const void*, const AnimState*, void*) {
  return player->GetSequence() != nullptr && player->IsAtTerminator();
}

bool ConditionStateScope(const AnimClassData*, AnimLayerPlayer* player, const void* argument, const AnimState*,
                         void*) {
  const char* name = StateName(player);
  const char* text = Text(argument);
  if (name == nullptr || text == nullptr) return false;
  const size_t n = std::strlen(text);
  return std::strncmp(name, text, n) == 0 && name[n] == ':' && name[n + 1] == ':';
}

bool ConditionStateIsScope(const AnimClassData*, AnimLayerPlayer* player, const void* argument, const AnimState*,
                           void*) {
  const char* name = StateName(player);
  const char* text = Text(argument);
  if (name == nullptr || text == nullptr) return false;
  const char* scope = std::strstr(text, "::");
  const size_t n = scope != nullptr ? static_cast<size_t>(scope - text) : std::strlen(text);
  return std::strlen(name) == n && std::strncmp(name, text, n) == 0;
}

bool ConditionOwnState(const AnimClassData*, AnimLayerPlayer* player, const void*, const AnimState* state, void*) {
  return state != nullptr && state == player->GetState();
}

bool ConditionSequenceName(const AnimClassData*, AnimLayerPlayer* player, const void* argument, const AnimState*,
                           void*) {
  const AnimSequence* sequence = player->GetSequence();
  const char* text = Text(argument);
  return sequence != nullptr && text != nullptr && std::strcmp(sequence->name.GetText(), text) == 0;
}

}  // namespace vrk
