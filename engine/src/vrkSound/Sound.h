// The sound system's model: a Sound is an asset (a named, counted description
// of something that can be played); the sound tree is made of SoundNodes:
// SoundGroups (named mixing buses such as "main" or "music/midi") and
// SoundInsts (one playing occurrence of a sound). Every node owns a parameter
// block that combines with its parent's along the tree, so changing a group's
// volume changes what everything below it hears.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/HandleData.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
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
  explicit SoundGroup(const Symbol& name);
  // Detaches every child first (they survive without a parent).
  ~SoundGroup() override;

  SoundGroup* AsSoundGroup() override { return this; }
  // Recomputes the combined field of kind (all of them for kind 0) and
  // passes the notification on to every child.
  void OnParamChanged(int32_t kind, const SoundParams& parent) override;

  // A new value re-applies the volume below the group.
  void SetMute(bool muted);
  bool IsMuted() const { return muted_ != 0; }
  // Stores the switch and pauses or resumes every playing instance below.
  void SetPaused(bool paused);
  bool IsPaused() const { return paused_ != 0; }
  // Only stores the switch (SoundManager::PauseGroup does the rest).
  void StorePaused(bool paused) { paused_ = paused ? 1 : 0; }

  const SoundParams& GetCombined() const { return combined_; }
  const Symbol& GetName() const { return name_; }
  SoundNode* GetFirstChild() const { return firstChild_.get(); }

 private:
  friend class SoundNode;
  SoundParams combined_;
  console::Ptr32<SoundNode> firstChild_;
  Symbol name_;
  uint8_t muted_ = 0;
  uint8_t paused_ = 0;
};

class Sound;

// One occurrence of a sound in the tree. The instance classes define how it
// sounds; this base holds what they share.
class SoundInst : public SoundNode {
 public:
  SoundInst() = default;
  // Leaves the list of handed-over instances.
  ~SoundInst() override;
  SoundInst* AsSoundInst() override { return this; }

  // Stops the instance at once and deletes it.
  virtual void Release() = 0;
  // Hands a started instance over to the sound manager, which releases it
  // once it stops playing (SoundManager::Update); one that plays nothing is
  // released at once.
  virtual void Play();
  virtual Sound* GetSound() = 0;
  // Prepares playback.
  virtual void Start() = 0;
  // Ends playback (classes with an envelope start its release instead).
  virtual void Stop() { StopNow(); }
  // Silences at once.
  virtual void StopNow() = 0;
  virtual bool IsPlaying() = 0;
  virtual void Pause(bool paused) { paused_ = paused ? 1 : 0; }
  virtual bool IsPaused() { return paused_ != 0; }
  virtual bool IsMarked() { return true; }
  virtual bool CanStart() { return true; }
  // Whether enough is loaded to play.
  virtual bool IsReady() { return true; }
  virtual void RefreshVolume() {}
  virtual void DisableDistanceCull() {}
  virtual void Update(float) {}
  // The instance that carries lip-sync data (for a creature to follow), or
  // null.
  virtual SoundInst* AsLipStreamInst() { return nullptr; }

 // The handed-over instances, newest first.
  static SoundInst* GetFirstActive() { return s_first; }
  static uint32_t GetActiveCount() { return s_count; }
  SoundInst* GetNextActive() const { return nextActive_; }
  bool IsHandedOver() const { return handedOver_ != 0; }

 private:
  void Unlink();

  static SoundInst* s_first;
  static uint32_t s_count;

  SoundInst* nextActive_ = nullptr;
  SoundInst* previousActive_ = nullptr;
  uint8_t handedOver_ = 0;
  uint8_t paused_ = 0;
};

// An asset: something that can be played, found by name.
class Sound : public RefObject {
 public:
  // Group "sfx".
  explicit Sound(const Symbol& name);
  Sound(const Symbol& name, const Symbol& group);
  ~Sound() override;

  // The sound behind a definition the sound manager handed out, or null when
  // that object is no sound.
  static Sound* FromDefinition(RefObject* definition);

  // A new instance attached under parent, or under the sound's group when
  // parent is null; null when there is neither or the asset makes none.
  SoundInst* CreateInstance(SoundGroup* parent);
  // CreateInstance, SetVolume, Start and, unless paused is set, Play.
  SoundInst* Play(SoundGroup* parent, bool paused, float volume);
  // As Play, placed at position (the volume is set only below 1).
  SoundInst* PlayAt(const Vector4& position, SoundGroup* parent, bool paused, float volume);

  const Symbol& GetName() const { return name_; }
  const Symbol& GetGroup() const { return group_; }
  // Whether its instances may be announced to the creature that plays them
  // (creature scripts ask before they do); every sound may here.
  virtual bool CanAnnounce() const { return true; }

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kMemSound); }
  static void* operator new(size_t size, const MemCategory& category) noexcept {
    return RefObject::operator new(size, category);
  }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }
  static void operator delete(void* p, const MemCategory&) noexcept { RefObject::operator delete(p); }

 protected:
  // A new, unattached instance of this sound, or null.
  virtual SoundInst* NewInstance() = 0;

 private:
  // The group an instance goes under: parent, else the sound's group (its
  // chain of parents linked again when it has none); null without either.
  SoundGroup* ResolveGroup(SoundGroup* parent) const;
  // Starts instance and, unless paused, hands it over (Play); null when it
  // plays nothing and was released.
  static SoundInst* StartAndHandOver(SoundInst* instance, bool paused);

  Symbol name_;
  Symbol group_;
};

// A silent placeholder: its instances never play.
class DummySound : public Sound {
 public:
  explicit DummySound(const Symbol& name) : Sound(name) {}

 protected:
  SoundInst* NewInstance() override;
};

class DummySoundInst : public SoundInst {
 public:
  explicit DummySoundInst(DummySound* sound) : sound_(sound) {}

  void OnParamChanged(int32_t, const SoundParams&) override {}
  void Release() override { delete this; }
  Sound* GetSound() override { return sound_.Get(); }
  void Start() override {}
  void StopNow() override {}
  bool IsPlaying() override { return false; }

 private:
  RefPtr<DummySound> sound_;
};

}  // namespace vrk
