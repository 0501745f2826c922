// The sound tree: SoundGroups (named mixing buses such as "main" or
// "music/midi") and SoundInsts (one playing occurrence of a sound) are
// SoundNodes. Every node owns a parameter block that combines with its
// parent's along the tree, so changing a group's volume changes what
// everything below it hears.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/HandleData.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class SoundGroup;
class SoundInst;

// A node's parameters; the same layout serves a node's own values, a group's
// combined values and the default block of a parentless node.
struct SoundParams {
  Vector4 position;
  float maxDistance = 0.0f;
  float pitch = 0.0f;  // semitones
  float volume = 1.0f;
  float pan = 0.0f;
  float reverb = 1.0f;

  // Position 0, maxDistance 0, pitch 0, volume 1, pan 0, reverb 1.
  static const SoundParams& Default();
};

// The kind passed with every parameter notification.
enum SoundParamKind : int32_t {
  kSoundParamParent = 0,  // attached under a group: recompute everything
  kSoundParamVolume = 1,
  kSoundParamPitch = 2,
  kSoundParamPan = 3,
  kSoundParamPosition = 4,
  kSoundParamMaxDistance = 5,
  kSoundParamReverb = 6,
};

class SoundNode {
 public:
  SoundNode() = default;
  SoundNode(const SoundNode&) = delete;
  SoundNode& operator=(const SoundNode&) = delete;

  virtual SoundInst* AsSoundInst() { return nullptr; }
  virtual SoundGroup* AsSoundGroup() { return nullptr; }
  // Detaches the node from its parent and releases its handle.
  virtual ~SoundNode();
  // A parameter of kind changed; parent is the parent's combined block (or
  // the default block).
  virtual void OnParamChanged(int32_t kind, const SoundParams& parent) = 0;

  // Setters: store the value, then notify the node of its kind.
  void SetVolume(float v);  // clamped to 0..1 (NaN stores 0)
  void SetPitch(float semitones);
  void SetPan(float p);  // clamped to -1..1 (NaN stores -1)
  void SetPosition(const Vector4& position);  // also marks the node positioned
  void SetMaxDistance(float d);
  void SetReverb(float r);  // clamped to 0..1 (NaN stores 0)
  // Forgets that a position was set; nothing is notified.
  void ClearPosition() { positioned_ = 0; }

  const SoundParams& GetParams() const { return params_; }
  float GetVolume() const { return params_.volume; }
  float GetPitch() const { return params_.pitch; }
  float GetPan() const { return params_.pan; }
  float GetReverb() const { return params_.reverb; }
  const Vector4& GetPosition() const { return params_.position; }
  bool IsPositioned() const { return positioned_ != 0; }

  SoundGroup* GetParent() const { return parent_.get(); }
  // The parent's combined block, or the default block without a parent.
  const SoundParams& GetParentParams() const;

  // Links child at the head of group's children (leaving its old parent)
  // unless it is there already, then always tells it kind 0.
  static void Attach(SoundGroup* group, SoundNode* child);
  // Unlinks child from group; nothing is notified.
  static void Detach(SoundGroup* group, SoundNode* child);
  // True when node is group or lies below it.
  static bool IsWithin(const SoundGroup* group, const SoundNode* node);

  Handle& HandleField() { return handle_; }
  SoundNode* GetNextSibling() const { return next_.get(); }

  // Nodes come from the default allocator ("Sound Inst").
  static void* operator new(size_t size) noexcept { return operator new(size, kMemSoundInst); }
  static void* operator new(size_t size, const MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const MemCategory&) noexcept { operator delete(p); }

 protected:
  void Notify(int32_t kind) { OnParamChanged(kind, GetParentParams()); }

 private:
  friend class SoundGroup;
  console::Ptr32<SoundGroup> parent_;
  SoundParams params_;
  Handle handle_ = 0;
  uint8_t positioned_ = 0;
  console::Ptr32<SoundNode> previous_;
  console::Ptr32<SoundNode> next_;
};

// A named bus of the sound tree; its name is its full '/' path.
class SoundGroup : public SoundNode {
 public:
  static constexpr uint16_t kNoVoiceLimit = 65535;

  explicit SoundGroup(const Symbol& name);
  // Detaches every child first (they survive without a parent).
  ~SoundGroup() override;

  SoundGroup* AsSoundGroup() override { return this; }
  // Recomputes the combined field of kind (all of them for kind 0) and
  // passes the notification on to every child, newest first.
  void OnParamChanged(int32_t kind, const SoundParams& parent) override;

  // A new value re-applies the volume below the group.
  void SetMute(bool muted);
  bool IsMuted() const { return muted_ != 0; }
  // Stores the switch and has the sound manager pause or resume every
  // active instance below the group.
  void SetPaused(bool paused);
  bool IsPaused() const { return paused_ != 0; }
  // Only stores the switch (SoundManager::PauseGroup does the rest).
  void StorePaused(bool paused) { paused_ = paused ? 1 : 0; }

  // Counts a voice in this group and every group above it, or, when any of
  // them is at its limit, in none of them (false).
  bool AddVoice();
  // Takes a voice off this group and every group above it; false at the
  // first group that counts none (the groups below it stay decremented).
  bool RemoveVoice();
  void SetVoiceLimit(uint16_t limit) { voiceLimit_ = limit; }
  uint16_t GetVoiceLimit() const { return voiceLimit_; }
  uint16_t GetVoiceCount() const { return voiceCount_; }

  const SoundParams& GetCombined() const { return combined_; }
  const Symbol& GetName() const { return name_; }
  SoundNode* GetFirstChild() const { return firstChild_.get(); }

 protected:
  // The volume the group hands down: 0 while muted, else parent x own.
  float CombinedVolume(const SoundParams& parent) const;

 private:
  friend class SoundNode;
  SoundParams combined_;
  console::Ptr32<SoundNode> firstChild_;
  Symbol name_;
  uint8_t muted_ = 0;
  uint8_t paused_ = 0;
  uint16_t voiceLimit_ = kNoVoiceLimit;
  uint16_t voiceCount_ = 0;
};

// The group "music/midi/local": its volume is also the music sequencer's.
class MusicVolumeGroup : public SoundGroup {
 public:
  explicit MusicVolumeGroup(const Symbol& name) : SoundGroup(name) {}
  void OnParamChanged(int32_t kind, const SoundParams& parent) override;
};

}  // namespace vrk
