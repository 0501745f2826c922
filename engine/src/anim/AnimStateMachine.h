// The animation state machine of an animation class, run by a layer player:
// entering states (transitions, their conditions and actions), the
// per-frame tick, the built-in conditions and the total root motion of
// clips and sequences.
#pragma once
#include <cstdint>

#include "anim/AnimClass.h"
#include "anim/AnimFilter.h"

namespace vrk {

class AnimationInst;
class AnimLayerPlayer;

class AnimStateMachine {
 public:
  // Tick result bit added when the state has finished.
  static constexpr int32_t kStateFinished = 4;
  // The longest chain of states one entry follows (type-2 actions); data
  // that chains further is cut there and reported.
  static constexpr int32_t kMaxChain = 256;
  // How deeply entries may nest (actions that start states on layers,
  // whose actions start states again); a deeper entry is refused and
  // reported.
  static constexpr int32_t kMaxNesting = 16;

  // Runs state's transitions and actions on player and makes it (or the
  // state the actions went on to) current; a null state stops the layer,
  // which destroys a player of the instance's own layers. Returns 1.
  static int32_t EnterState(const AnimClassData* data, AnimLayerPlayer* player, const AnimState* state,
                            AnimationInst* instance, void* context);
  // 0, with nothing changed, for an index below -1 or not below the state
  // count; -1 enters the null state.
  static int32_t EnterStateIndex(const AnimClassData* data, AnimLayerPlayer* player, int32_t index,
                                 AnimationInst* instance, void* context);
  // The exit action (when state differs from the pending and current
  // ones), then state becomes pending and the player state-driven.
  static void SetPendingState(AnimLayerPlayer* player, const AnimState* state, void* context);
  // Hands the player's layer over to its filter: the player drops its reel
  // (and the reel's frame cache), has no pending or current state (the exit
  // action runs) and is filter-driven.
  static void MakeFilterDriven(AnimLayerPlayer* player, void* context);
  // One step of the layer: the bits of AdvanceSequence, plus
  // kStateFinished; kStateFinished alone for a player with no state.
  static int32_t Tick(AnimLayerPlayer* player, float& dt, BoneTransform* motion, const AnimClassData* data,
                      void* context);

 private:
  // Marks the player busy while the machine runs on it; the outermost
  // Leave deletes a player that was destroyed meanwhile (true then).
  static void Enter(AnimLayerPlayer* player);
  static bool Leave(AnimLayerPlayer* player);
  static void RunAction(const AnimAction& action, AnimLayerPlayer* player, AnimationInst* instance, void* context);
};

// Total root motion of a clip (translation, rotation, scale), with or
// without the clip's blend's vector triple, and of a whole sequence.
void GetClipMotion(const AnimClip* clip, BoneTransform& out, bool excludeBlend);
void GetSequenceMotion(const AnimSequence* sequence, BoneTransform& out);
// The seconds a sequence plays: each clip from its in to its out point at
// its speed (clips that do not move are left out).
float GetSequenceLength(const AnimSequence* sequence);
// What an animation plays: the total root motion (into out) and the length
// in seconds of the sequence its state starts (the first action, in
// transition order, that plays one); without one, no motion and the state's
// own length.
float GetAnimationMotion(const AnimationRef& animation, BoneTransform& out);

// The built-in conditions 1 to 12 (0 and the combinators are the
// registry's). The argument is the transition's typed value.
bool ConditionState(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionClip(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionSequence(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionRandom(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionLayerState(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionStateName(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionClipAtEnd(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionSequenceEnded(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionStateScope(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionStateIsScope(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionOwnState(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);
bool ConditionSequenceName(const AnimClassData*, AnimLayerPlayer*, const void*, const AnimState*, void*);

}  // namespace vrk
