// Sound assets: a Sound is a named, counted description of something that
// can be played, created by its SoundType from a keyword record and found by
// name through the sound manager. Playing one makes a SoundInst in the sound
// tree (vrkSound/SoundNode.h, vrkSound/SoundInstance.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundNode.h"

namespace vrk {

class KeywordSet;
class LipStream;
class SoundEffect;
class StrStream;

// An asset: something that can be played, found by name. A sound enters the
// sound manager's map under its name while it lives (the map holds no
// reference).
class Sound : public RefObject {
 public:
  // Group "sfx".
  explicit Sound(const Symbol& name);
  Sound(const Symbol& name, const Symbol& group);
  // Leaves the sound manager's map.
  ~Sound() override;

  // The type queries: the asset as its own class, or null.
  virtual SoundEffect* AsSoundEffect() { return nullptr; }
  virtual StrStream* AsStrStream() { return nullptr; }
  virtual LipStream* AsLipStream() { return nullptr; }
  virtual uint32_t GetFileSize() { return 0; }
  // Reads the definition's "group" (a '/' path) when it has one; true.
  virtual bool Load(const KeywordSet& definition);

  // The sound behind a definition the sound manager handed out, or null when
  // that object is no sound.
  static Sound* FromDefinition(RefObject* definition);

  // A new instance attached under parent, or under the sound's group when
  // parent is null; null when there is neither or the asset makes none.
  SoundInst* CreateInstance(SoundGroup* parent);
  // CreateInstance, SetVolume, Start and, unless paused is set, Play. Null
  // when the instance played nothing and was released.
  SoundInst* Play(SoundGroup* parent, bool paused, float volume);
  // As Play, placed at position (the volume is set only below 1).
  SoundInst* PlayAt(const Vector4& position, SoundGroup* parent, bool paused, float volume);
  // Starts an instance made by CreateInstance; unless paused, one that
  // plays nothing is released (null) and the others play.
  static SoundInst* StartAndHandOver(SoundInst* instance, bool paused);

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

  Symbol name_;
  Symbol group_;
};

// The registry object of one kind of sound asset, found by its type name in
// the sound manager: it creates assets of its kind and does the per-frame,
// pause and stop-all work of their instances.
class SoundType : public RefObject {
 public:
  explicit SoundType(const Symbol& typeName) : typeName_(typeName) {}

  // A new asset of the type's class, or null.
  virtual Sound* CreateSound(const Symbol& name) = 0;
  virtual void Update(float) {}
  // Pauses or resumes the type's instances below group.
  virtual void PauseGroup(bool, SoundGroup*) {}
  virtual void StopAll() {}

  const Symbol& GetTypeName() const { return typeName_; }

  static void* operator new(size_t size) noexcept { return RefObject::operator new(size, kMemSound); }
  static void operator delete(void* p) noexcept { RefObject::operator delete(p); }

 private:
  Symbol typeName_;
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

// The type "dummy".
class DummySoundType : public SoundType {
 public:
  DummySoundType() : SoundType(Symbol("dummy")) {}
  Sound* CreateSound(const Symbol& name) override { return new DummySound(name); }
};

}  // namespace vrk
