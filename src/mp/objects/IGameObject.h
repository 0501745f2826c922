// The game side of the networked objects: one object per DO that the game
// shows, keyed by the DO's class and object ID, owning nothing of the DO.
// Each holds its DO handle and the avatar creature it gave birth to (none
// until then). The registry belongs to the main game thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>

#include "kit/ObjDup/DOHandle.h"
#include "net/ddl/GameDDL.h"

namespace vrk {
class Creature;
}

class IGameObject {
 public:
  // Object ID (the handle's low 22 bits) to the owned object, ascending.
  using Instances = std::map<uint32_t, IGameObject*>;

  // The engine's heap, in the "Network" category; null when it is full
  // (nothing is constructed then).
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  IGameObject(const IGameObject&) = delete;
  IGameObject& operator=(const IGameObject&) = delete;
  // Leaves the registry when it is still the entry of its handle.
  virtual ~IGameObject();

  Kit::DOHandle GetHandle() const { return handle_; }
  vrk::Creature* GetAvatar() const { return avatar_; }
  void SetAvatar(vrk::Creature* avatar) { avatar_ = avatar; }
  // Made by the duplica sweep for another station's DO: it goes when the
  // DO leaves the store.
  bool StandsForDuplica() const { return forDuplica_; }
  void SetStandsForDuplica() { forDuplica_ = true; }

  // The object of handle, or null.
  static IGameObject* Find(Kit::DOHandle handle);
  // The objects of a DO class (an empty entry is made for a class without).
  static Instances& GetInstances(uint32_t classId);
  // Deletes every object of the class and its entry.
  static void RemoveClass(uint32_t classId);
  // Deletes every object of every class (the session's end).
  static void RemoveAll();
  // The objects alive now, registered or not.
  static uint32_t GetLiveCount();

 protected:
  // Registered under handle; an object already there is deleted.
  explicit IGameObject(Kit::DOHandle handle);
  // Queues the avatar for deletion and forgets it.
  void QueueAvatarDeletion();

 private:
  Kit::DOHandle handle_;
  vrk::Creature* avatar_ = nullptr;
  bool forDuplica_ = false;
};

// One game-side class per DO class the game shows. Each has its per-frame
// update and its avatar release; DO names the DO class whose ID keys it.
#define VX_GAME_OBJECT_CLASS(Name, DOClass)              \
  class Name : public IGameObject {                       \
   public:                                                \
    using DO = DOClass;                                   \
    explicit Name(Kit::DOHandle handle);                  \
    void Update(float dt);                                \
    void ReleaseAvatar();                                 \
  };

VX_GAME_OBJECT_CLASS(IGODoor, DODoor)
#undef VX_GAME_OBJECT_CLASS

// A team flag, made on every station for the flag object. Its driver,
// which the session installs, runs the master's timed steps and keeps the
// avatar where the flag lies or on its carrier (none: nothing is done).
class IGOFlag : public IGameObject {
 public:
  using DO = DOFlag;
  using Driver = void (*)(IGOFlag& flag, float dt);
  static void SetDriver(Driver driver);

  explicit IGOFlag(Kit::DOHandle handle);
  void Update(float dt);
  void ReleaseAvatar();
};

// The hunter token, made on every station for the token object; driven
// as the flag is (none: nothing is done).
class IGOHunterToken : public IGameObject {
 public:
  using DO = DOHunterToken;
  using Driver = void (*)(IGOHunterToken& token, float dt);
  static void SetDriver(Driver driver);

  explicit IGOHunterToken(Kit::DOHandle handle);
  void Update(float dt);
  void ReleaseAvatar();
};

// The bomb, made on every station for the bomb object; driven as the flag
// is (none: nothing is done). Its detonation, which the bomb's master sends
// to every station, goes to the explosion hook (none: nothing is shown).
class IGOBomb : public IGameObject {
 public:
  using DO = DOBomb;
  using Driver = void (*)(IGOBomb& bomb, float dt);
  using Explosion = void (*)(IGOBomb& bomb, Kit::DOHandle persona, uint16_t target);
  static void SetDriver(Driver driver);
  static void SetExplosion(Explosion explosion);

  explicit IGOBomb(Kit::DOHandle handle);
  void Update(float dt);
  void ReleaseAvatar();
  void OnExplode(Kit::DOHandle persona, uint16_t target);
  // The countdown second last announced (none: kNoSecond).
  static constexpr int32_t kNoSecond = 0x7FFFFFFF;
  int32_t GetAnnouncedSecond() const { return announcedSecond_; }
  void SetAnnouncedSecond(int32_t second) { announcedSecond_ = second; }

 private:
  int32_t announcedSecond_ = kNoSecond;
};

// A team's assault base: its avatar is the map's base creature of its
// team, which the session's driver gives it (none: no avatar).
class IGOAssaultBase : public IGameObject {
 public:
  using DO = DOAssaultBase;
  using Driver = void (*)(IGOAssaultBase& base, float dt);
  static void SetDriver(Driver driver);

  explicit IGOAssaultBase(Kit::DOHandle handle);
  void Update(float dt);
  void ReleaseAvatar();
};

// Another station's player. Its avatar is born, kept and placed by the
// game's driver, which the session installs (none: the object keeps no
// avatar).
class IGOPlayer : public IGameObject {
 public:
  using DO = DOPlayer;
  using Driver = void (*)(IGOPlayer& player, float dt);
  static void SetDriver(Driver driver);
  static Driver GetDriver();

  explicit IGOPlayer(Kit::DOHandle handle);
  // Runs the driver.
  void Update(float dt);
  // Also forgets the avatar's slot in the player list.
  void ReleaseAvatar();
  // The avatar goes (queued for deletion) and the clan with it.
  void DestroyAvatar();
  int32_t GetListSlot() const { return listSlot_; }
  void SetListSlot(int32_t slot) { listSlot_ = slot; }
  // The clan the avatar was born for (-1: none).
  int32_t GetAvatarClan() const { return clan_; }
  void SetAvatarClan(int32_t clan) { clan_ = clan; }

 private:
  int32_t listSlot_ = -1;
  int32_t clan_ = -1;
};

// A grenade or missile: another station's is shown by its avatar, which
// the game's driver births and drives (none: no avatar); one fired here
// holds its creature as its owner.
class IGOProjectile : public IGameObject {
 public:
  using DO = DOProjectile;
  using Driver = void (*)(IGOProjectile& projectile, float dt);
  static void SetDriver(Driver driver);

  explicit IGOProjectile(Kit::DOHandle handle, vrk::Creature* owner = nullptr);
  void Update(float dt);
  void ReleaseAvatar();
  vrk::Creature* GetOwner() const { return owner_; }
  void SetOwner(vrk::Creature* owner) { owner_ = owner; }

 private:
  vrk::Creature* owner_;
};

// The deployed devices: another station's drone swarm, riot wall, herf
// barb or mine, and the mine placed here (its creature held as its owner). Driven by the
// game's driver, which the session installs (none: nothing is done).
#define VX_DEVICE_GAME_OBJECT_CLASS(Name, DOClass)                                        \
  class Name : public IGameObject {                                                       \
   public:                                                                                \
    using DO = DOClass;                                                                   \
    using Driver = void (*)(Name& device, float dt);                                      \
    static void SetDriver(Driver driver);                                                 \
    explicit Name(Kit::DOHandle handle, vrk::Creature* owner = nullptr);                  \
    void Update(float dt);                                                                \
    void ReleaseAvatar();                                                                 \
    vrk::Creature* GetOwner() const { return owner_; }                                    \
                                                                                          \
   private:                                                                               \
    vrk::Creature* owner_;                                                                \
  };

VX_DEVICE_GAME_OBJECT_CLASS(IGOAttackDrones, DOAttackDrones)
VX_DEVICE_GAME_OBJECT_CLASS(IGORiotWall, DORiotWall)
VX_DEVICE_GAME_OBJECT_CLASS(IGOHerfBarb, DOHerfBarb)
VX_DEVICE_GAME_OBJECT_CLASS(IGOMine, DOMine)
#undef VX_DEVICE_GAME_OBJECT_CLASS

// A vehicle of the map, made once its generator is registered here (the
// owner). Its avatar is born, kept and driven by the game's driver, which
// the session installs (none: no avatar); the vehicle's own objects that
// the game's vehicle drives (gameHandle) go with the avatar.
class IGOVehicle : public IGameObject {
 public:
  using DO = DOVehicle;
  using Driver = void (*)(IGOVehicle& vehicle, float dt);
  using Release = void (*)(IGOVehicle& vehicle);
  static void SetDriver(Driver driver, Release release);

  explicit IGOVehicle(Kit::DOHandle handle, vrk::Creature* owner = nullptr);
  ~IGOVehicle() override;
  void Update(float dt);
  // Runs the release, then the avatar goes.
  void ReleaseAvatar();
  vrk::Creature* GetOwner() const { return owner_; }
  Kit::DOHandle GetGameHandle() const { return gameHandle_; }
  void SetGameHandle(Kit::DOHandle handle) { gameHandle_ = handle; }

 private:
  vrk::Creature* owner_;
  Kit::DOHandle gameHandle_ = 0;
};
