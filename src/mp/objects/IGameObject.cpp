#include "mp/objects/IGameObject.h"


#include "foundation/Alloc.h"
#include "foundation/MemCategory.h"
#include "kit/ObjDup/DORef.h"
#include "world/creatures/CreatureProcess.h"

namespace {

using Registry = std::map<uint32_t, IGameObject::Instances>;

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

uint32_t s_live = 0;
IGOPlayer::Driver s_playerDriver = nullptr;
IGOProjectile::Driver s_projectileDriver = nullptr;
IGOVehicle::Driver s_vehicleDriver = nullptr;
IGOVehicle::Release s_vehicleRelease = nullptr;
IGOFlag::Driver s_flagDriver = nullptr;
IGOHunterToken::Driver s_tokenDriver = nullptr;
IGOBomb::Driver s_bombDriver = nullptr;
IGOAssaultBase::Driver s_baseDriver = nullptr;
IGOBomb::Explosion s_bombExplosion = nullptr;

uint32_t ObjectID(Kit::DOHandle handle) { return handle.GetSerial(); }

// Deletes the objects of instances; each leaves the map as it goes.
void DeleteAll(IGameObject::Instances& instances) {
  while (!instances.empty()) delete instances.begin()->second;
}

}  // namespace

void* IGameObject::operator new(size_t size) noexcept {
  vrk::Alloc::EnsureInit();
  return vrk::Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), vrk::kMemNetwork);
}

void IGameObject::operator delete(void* p) {
  if (p != nullptr) vrk::Alloc::s_defAllocator->Free(p);
}

IGameObject::IGameObject(Kit::DOHandle handle) : handle_(handle) {
  ++s_live;
  IGameObject*& slot = GetInstances(handle.GetClassID())[ObjectID(handle)];
  IGameObject* earlier = slot;
  slot = this;
  delete earlier;
}

IGameObject::~IGameObject() {
  --s_live;
  Registry& registry = TheRegistry();
  auto cls = registry.find(handle_.GetClassID());
  if (cls == registry.end()) return;
  auto it = cls->second.find(ObjectID(handle_));
  if (it != cls->second.end() && it->second == this) cls->second.erase(it);
}

IGameObject* IGameObject::Find(Kit::DOHandle handle) {
  Registry& registry = TheRegistry();
  auto cls = registry.find(handle.GetClassID());
  if (cls == registry.end()) return nullptr;
  auto it = cls->second.find(ObjectID(handle));
  return it == cls->second.end() ? nullptr : it->second;
}

IGameObject::Instances& IGameObject::GetInstances(uint32_t classId) { return TheRegistry()[classId]; }

void IGameObject::RemoveClass(uint32_t classId) {
  Registry& registry = TheRegistry();
  auto cls = registry.find(classId);
  if (cls == registry.end()) return;
  DeleteAll(cls->second);
  registry.erase(classId);
}

void IGameObject::RemoveAll() {
  Registry& registry = TheRegistry();
  for (auto& cls : registry) DeleteAll(cls.second);
  registry.clear();
}

uint32_t IGameObject::GetLiveCount() { return s_live; }

void IGameObject::QueueAvatarDeletion() {
  vrk::QueueCreatureDeletion(avatar_);
  avatar_ = nullptr;
}

IGOFlag::IGOFlag(Kit::DOHandle handle) : IGameObject(handle) {}
IGOHunterToken::IGOHunterToken(Kit::DOHandle handle) : IGameObject(handle) {}
IGOBomb::IGOBomb(Kit::DOHandle handle) : IGameObject(handle) {}
IGOAssaultBase::IGOAssaultBase(Kit::DOHandle handle) : IGameObject(handle) {}
IGODoor::IGODoor(Kit::DOHandle handle) : IGameObject(handle) {}
IGOPlayer::IGOPlayer(Kit::DOHandle handle) : IGameObject(handle) {}
IGOProjectile::IGOProjectile(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
IGOVehicle::IGOVehicle(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
IGOVehicle::~IGOVehicle() {
  if (s_vehicleRelease != nullptr) s_vehicleRelease(*this);
}

// The master shuts its door once the door's time is up.
void IGODoor::Update(float) {
  Kit::DORef ref(GetHandle());
  if (DODoor* door = ref.As<DODoor>(); door != nullptr && door->IsADuplicationMaster()) door->Tick();
}
void IGOFlag::SetDriver(Driver driver) { s_flagDriver = driver; }
void IGOFlag::Update(float dt) {
  if (s_flagDriver != nullptr) s_flagDriver(*this, dt);
}
void IGOHunterToken::SetDriver(Driver driver) { s_tokenDriver = driver; }
void IGOHunterToken::Update(float dt) {
  if (s_tokenDriver != nullptr) s_tokenDriver(*this, dt);
}
void IGOAssaultBase::SetDriver(Driver driver) { s_baseDriver = driver; }
void IGOAssaultBase::Update(float dt) {
  if (s_baseDriver != nullptr) s_baseDriver(*this, dt);
}
void IGOBomb::SetDriver(Driver driver) { s_bombDriver = driver; }
void IGOBomb::SetExplosion(Explosion explosion) { s_bombExplosion = explosion; }
void IGOBomb::Update(float dt) {
  if (s_bombDriver != nullptr) s_bombDriver(*this, dt);
}
void IGOBomb::OnExplode(Kit::DOHandle persona, uint16_t target) {
  if (s_bombExplosion != nullptr) s_bombExplosion(*this, persona, target);
}
void IGOPlayer::SetDriver(Driver driver) { s_playerDriver = driver; }
IGOPlayer::Driver IGOPlayer::GetDriver() { return s_playerDriver; }
void IGOPlayer::Update(float dt) {
  if (s_playerDriver != nullptr) s_playerDriver(*this, dt);
}
void IGOProjectile::SetDriver(Driver driver) { s_projectileDriver = driver; }
void IGOProjectile::Update(float dt) {
  if (s_projectileDriver != nullptr) s_projectileDriver(*this, dt);
}
void IGOVehicle::SetDriver(Driver driver, Release release) {
  s_vehicleDriver = driver;
  s_vehicleRelease = release;
}
void IGOVehicle::Update(float dt) {
  if (s_vehicleDriver != nullptr) s_vehicleDriver(*this, dt);
}

// Carried objectives and vehicles always queue (a null avatar queues
// nothing); the launched objects only when they have one.
void IGOFlag::ReleaseAvatar() { QueueAvatarDeletion(); }
void IGOHunterToken::ReleaseAvatar() { QueueAvatarDeletion(); }
void IGOBomb::ReleaseAvatar() { QueueAvatarDeletion(); }
void IGOVehicle::ReleaseAvatar() {
  if (s_vehicleRelease != nullptr) s_vehicleRelease(*this);
  QueueAvatarDeletion();
}
void IGOProjectile::ReleaseAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
}
void IGOAttackDrones::ReleaseAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
}
void IGORiotWall::ReleaseAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
}
void IGOMine::ReleaseAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
}
void IGOHerfBarb::ReleaseAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
}
void IGOPlayer::ReleaseAvatar() {
  DestroyAvatar();
  listSlot_ = -1;
}
void IGOPlayer::DestroyAvatar() {
  if (GetAvatar() != nullptr) QueueAvatarDeletion();
  clan_ = -1;
}
// Bases and doors are map objects: their creatures belong to the map (a
// base forgets its creature, which the map takes with it).
void IGOAssaultBase::ReleaseAvatar() { SetAvatar(nullptr); }
void IGODoor::ReleaseAvatar() {}

namespace {
IGOAttackDrones::Driver s_dronesDriver = nullptr;
IGORiotWall::Driver s_wallDriver = nullptr;
IGOHerfBarb::Driver s_barbDriver = nullptr;
IGOMine::Driver s_mineDriver = nullptr;
}  // namespace

IGOAttackDrones::IGOAttackDrones(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
IGORiotWall::IGORiotWall(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
IGOHerfBarb::IGOHerfBarb(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
IGOMine::IGOMine(Kit::DOHandle handle, vrk::Creature* owner) : IGameObject(handle), owner_(owner) {}
void IGOAttackDrones::SetDriver(Driver driver) { s_dronesDriver = driver; }
void IGORiotWall::SetDriver(Driver driver) { s_wallDriver = driver; }
void IGOHerfBarb::SetDriver(Driver driver) { s_barbDriver = driver; }
void IGOMine::SetDriver(Driver driver) { s_mineDriver = driver; }
void IGOAttackDrones::Update(float dt) {
  if (s_dronesDriver != nullptr) s_dronesDriver(*this, dt);
}
void IGORiotWall::Update(float dt) {
  if (s_wallDriver != nullptr) s_wallDriver(*this, dt);
}
void IGOHerfBarb::Update(float dt) {
  if (s_barbDriver != nullptr) s_barbDriver(*this, dt);
}
void IGOMine::Update(float dt) {
  if (s_mineDriver != nullptr) s_mineDriver(*this, dt);
}
