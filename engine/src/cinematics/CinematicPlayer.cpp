#include "cinematics/CinematicPlayer.h"

#include <cstring>

#include "cinematics/CameraManager.h"
#include "cinematics/CinematicCamera.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CinematicHost.h"
#include "cinematics/CommandTrack.h"
#include "foundation/DebugOutput.h"
#include "platform/InputMap.h"
#include "platform/TuneData.h"
#include "render/device/RenderDevice.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/SoundInstance.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"
#include "world/creatures/CreatureProcess.h"
#include "world/environment/TimeGroups.h"
#include "world/services/WorldState.h"

namespace vrk {
namespace {

CinematicHost* s_handler = nullptr;
CinematicPlayer* s_player = nullptr;

// The skip input's bindings: id 0 on the right stick's vertical axis, id 1
// on its horizontal axis and on the skip button.
constexpr int32_t kSkipIdPitch = 0;
constexpr int32_t kSkipIdYaw = 1;
constexpr int32_t kPadAxisPitch = 3;
constexpr int32_t kPadAxisYaw = 2;
constexpr int32_t kPadSkipButton = 12;

template <class T>
bool Contains(const Array<T>& array, const T& value) {
  for (const T& item : array) {
    if (item == value) return true;
  }
  return false;
}

template <class T>
void RemoveAll(Array<T>& array, const T& value) {
  for (int32_t i = array.GetCount() - 1; i >= 0; --i) {
    if (array.Data()[i] == value) array.Erase(array.Data() + i);
  }
}

bool Finished(const Cinematic& cinematic) { return cinematic.currentTime >= cinematic.duration; }

}  // namespace

CinematicPlayer::CinematicPlayer()
    : skipInput_(new (InputMap::kCategory) InputMap(kSkipInputPriority)), host_(s_handler) {
  if (skipInput_ != nullptr) {
    skipInput_->MapAxis(kSkipIdPitch, kPadAxisPitch);
    skipInput_->MapAxis(kSkipIdYaw, kPadAxisYaw);
    skipInput_->MapControl(kSkipIdYaw, kPadSkipButton, InputMap::kPlain, InputMap::kNoModifier);
  }
  if (const CinematicCameraType* type = CinematicCameraType::Get()) {
    if (Creature* camera = type->CreateCamera()) camera_ = camera->GetWeakRef();
  } else {
    ReportError("cinematic player: no cinematic camera type; cinematics keep the current camera\n");
  }
  LoadInteractiveControls();
}

// The tune record holds the two parameter sets as sixteen f32, set 0 first.
// A record too short for both is reported and not used.
void CinematicPlayer::LoadInteractiveControls() {
  TuneDataType* type = GetTuneDataType();
  TuneData* record = type ? FindTuneData(type, Symbol(kInteractiveControlsName)) : nullptr;
  if (record == nullptr || record->GetData() == nullptr) return;
  if (record->GetSize() < sizeof interactive_) {
    ReportError("%s: %u bytes, %u needed; the interactive camera stays still\n", kInteractiveControlsName,
                record->GetSize(), static_cast<uint32_t>(sizeof interactive_));
    return;
  }
  std::memcpy(interactive_, record->GetData(), sizeof interactive_);
  hasInteractiveParams_ = 1;
}

CinematicPlayer::~CinematicPlayer() {
  StopAll();
  delete skipInput_;
  delete GetCamera();
  camera_.Reset();
}

void CinematicPlayer::SetEventHandler(CinematicHost* handler) {
  s_handler = handler;
  if (s_player != nullptr) s_player->SetHost(handler);
}

CinematicHost* CinematicPlayer::GetEventHandler() { return s_handler; }

Creature* CinematicPlayer::GetCamera() const { return camera_.Get<Creature>(); }

const InteractiveParams* CinematicPlayer::GetInteractiveParams(int32_t interactiveValue) const {
  if (!hasInteractiveParams_) return nullptr;
  return &interactive_[interactiveValue == 1 ? 1 : 0];
}

bool CinematicPlayer::IsRunning(const Cinematic* cinematic) const {
  return Contains(running_, const_cast<Cinematic*>(cinematic));
}

void CinematicPlayer::PlaceCinematic(Cinematic& cinematic, const Matrix& placement) {
  ComputeCinematicOrigin(cinematic, placement, cinematic.origin);
}

void CinematicPlayer::Start(Cinematic* cinematic, const Matrix& placement, bool skippable) {
  if (cinematic == nullptr) return;
  if (current_ != nullptr) StopCurrent(false);
  PauseMusicForCinematic();
  Broadcast(kMessageStarted, *cinematic, 1);
  PlaceCinematic(*cinematic, placement);
  skippable_ = skippable ? 1 : 0;
  takeCamera_ = 1;
  current_ = cinematic;
  startPending_ = 1;
  if (host_ != nullptr) host_->OnRequested(cinematic);
  cinematic->angularVelocityOffset = Vector3::kZero;
  cinematic->angleOffset = Vector3::kZero;
  cinematic->interactive = 0;
  cinematic->interactiveEnded = 0;
  cinematic->looping = 0;
  PrepareActors(*cinematic);
}

void CinematicPlayer::StartLooping(Cinematic* cinematic, const Matrix& placement, bool skippable) {
  Start(cinematic, placement, skippable);
  if (cinematic != nullptr) cinematic->looping = 1;
}

void CinematicPlayer::StartBackground(Cinematic* cinematic, const Matrix& placement) {
  if (cinematic == nullptr) return;
  if (IsRunning(cinematic) && !Finished(*cinematic)) return;
  if (!Contains(pending_, cinematic)) pending_.Add(cinematic);
  PlaceCinematic(*cinematic, placement);
}

void CinematicPlayer::Stop(Cinematic* cinematic) {
  if (cinematic != nullptr && cinematic == current_) {
    StopCurrent(false);
    ResumeMusicAfterCinematic();
  } else {
    StopBackground(cinematic);
  }
}

void CinematicPlayer::StopAll() {
  if (current_ != nullptr) Stop(current_);
  while (running_.GetCount() > 0) StopBackground(running_.Data()[0]);
  pending_.Clear();
}

void CinematicPlayer::Update(float dt) {
  if (GetWorldGateBit(kPauseGate)) return;
  if (current_ != nullptr) UpdateCurrent(dt);
  UpdateBackground(dt);
  if (startPending_ && current_ != nullptr) BeginCurrent();
  BeginPending();
}

void CinematicPlayer::UpdateCurrent(float dt) {
  Cinematic& c = *current_;
  if (!active_) {
    // Hold the first pose while it waits to begin.
    EvaluateCinematic(*this, c, c.currentTime, false);
    return;
  }
  CinematicCommandTrack* commands = c.GetCommandTrack();
  // While its sounds are not ready the cinematic holds its frame.
  if (waiting_ && (commands == nullptr || commands->AreSoundsReady())) {
    waiting_ = 0;
    if (commands != nullptr) commands->ReleaseStreamHold();
  }
  if (waiting_) return;
  c.lastStep = dt;
  EvaluateCinematic(*this, c, c.currentTime + dt, false);
  if (Finished(c) && c.looping) EvaluateCinematic(*this, c, 0.0f, false);
  const bool skipped = skippable_ && c.skippable && SkipPressed();
  if (Finished(c) || skipped || endRequest_) {
    endRequest_ = 0;
    StopCurrent(skipped);
    ResumeMusicAfterCinematic();
    Broadcast(kMessageEnded, c, skipped ? 1 : 0);
  }
}

void CinematicPlayer::UpdateBackground(float dt) {
  Array<Cinematic*> finished(kMemCinematic);
  for (Cinematic* b : running_) {
    EvaluateCinematic(*this, *b, b->currentTime + dt, false);
    if (!Finished(*b)) continue;
    if (b->looping) {
      EvaluateCinematic(*this, *b, 0.0f, false);
    } else {
      finished.Add(b);
    }
  }
  for (Cinematic* b : finished) {
    StopBackground(b);
    Broadcast(kMessageEnded, *b, 0);
  }
}

void CinematicPlayer::BeginCurrent() {
  Cinematic& c = *current_;
  startPending_ = 0;
  endRequest_ = 0;
  active_ = 1;
  SetWorldStateFlags(kWorldStateCinematic);
  if (host_ != nullptr) host_->OnBegin(&c);
  if (skippable_ && skipInput_ != nullptr) skipInput_->Activate(0);
  if (takeCamera_) TakeCamera();
  for (int32_t i = 0; i < c.GetTrackCount(); ++i) c.GetTrack(i)->Begin();
  c.worldFaded = 0;
  SetTimeGroupScale(0, 1.0f);
  waiting_ = 0;
  EvaluateCinematic(*this, c, 0.0f, true);
  EvaluateCinematic(*this, c, 0.0f, false);
  // A streamed animation waits, held, until the cinematic's sounds are ready.
  if (CinematicCommandTrack* commands = c.GetCommandTrack()) waiting_ = commands->HoldStreamForSounds() ? 1 : 0;
}

void CinematicPlayer::BeginPending() {
  for (Cinematic* b : pending_) {
    if (!Contains(running_, b)) running_.Add(b);
    PrepareActors(*b);
    EvaluateCinematic(*this, *b, 0.0f, true);
  }
  pending_.Clear();
}

// The cinematic camera starts where the current camera is, so the view does
// not jump before the cinematic places it.
void CinematicPlayer::TakeCamera() {
  CameraManager* cameras = CameraManager::Get();
  if (cameras == nullptr || cameras->GetCurrentIndex() == CameraManager::kCinematicCamera) return;
  savedCameraIndex_ = cameras->GetCurrentIndex();
  Creature* camera = GetCamera();
  cameras->SetCameraSlot4(camera);
  Creature* current = cameras->GetCurrentCamera();
  if (camera != nullptr && current != nullptr) {
    camera->SetPositionOrientation(current->GetPosition(), current->GetOrientation());
    camera->UpdateTransform();
  }
  cameras->SelectCamera(CameraManager::kCinematicCamera);
}

void CinematicPlayer::RestoreCamera() {
  if (savedCameraIndex_ < 0) return;
  if (CameraManager* cameras = CameraManager::Get()) cameras->SelectCamera(savedCameraIndex_);
  savedCameraIndex_ = -1;
}

void CinematicPlayer::StopCurrent(bool skipped) {
  (void)skipped;
  Cinematic* c = current_;
  if (c == nullptr) return;
  if (!active_) {
    ReleaseActors(*c);
    ReleaseSounds(*c);
    current_ = nullptr;
    startPending_ = 0;
    return;
  }
  // The rest of the timeline runs as one window, so every track reaches
  // its final state and the remaining events run as if played.
  EvaluateCinematic(*this, *c, c->duration, false);
  ReleaseLinkedCreatures(*c);
  for (int32_t i = 0; i < c->GetTrackCount(); ++i) c->GetTrack(i)->End();
  if (host_ != nullptr) {
    host_->FadeScreen(Vector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
    if (c->worldFaded) host_->FadeWorld(CinematicHost::kFadeBack, Vector4(0.0f, 0.0f, 0.0f, 1.0f), nullptr, 0.0f);
  }
  ReleaseActors(*c);
  ReleaseSounds(*c);
  current_ = nullptr;
  startPending_ = 0;
  active_ = 0;
  endRequest_ = 0;
  selectedCamera_ = Symbol();
  SetTimeGroupScale(0, 1.0f);
  if (PS2RenderDevice* device = GetRenderDevice()) device->SetBlurFactor(1.0f);
  RestoreCamera();
  if (skippable_ && skipInput_ != nullptr) skipInput_->Deactivate();
  ClearWorldStateFlags(kWorldStateCinematic);
  if (host_ != nullptr) host_->OnEnd(c);
}

// Each linked creature is told that the cinematic lets it go, where it
// stands now.
void CinematicPlayer::ReleaseLinkedCreatures(Cinematic& cinematic) {
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack();
    // Without an own creature the actor's creature is the linked one.
    Creature* creature = actor ? actor->GetCreature() : nullptr;
    if (creature == nullptr || creature == actor->GetOwnCreature()) continue;
    ReleasePayload payload{1, creature->GetPosition(), creature->GetOrientation()};
    creature->SendMessage(CreatureMessage(kMessageReleased, CreatureMessage::kModeTargeted, &payload));
  }
}

void CinematicPlayer::StopBackground(Cinematic* cinematic) {
  if (cinematic == nullptr) return;
  if (Contains(running_, cinematic)) {
    ReleaseActors(*cinematic);
    ReleaseSounds(*cinematic);
    RemoveAll(running_, cinematic);
  }
  RemoveAll(pending_, cinematic);
}

void CinematicPlayer::Draw() {}

bool CinematicPlayer::SkipPressed() const {
  return skipInput_ != nullptr && (skipInput_->WasPressed(kSkipIdPitch) || skipInput_->WasPressed(kSkipIdYaw));
}

// The music that plays is held and every other sound is cut. The walk goes
// over a copy of the active list: stopping one instance may end others.
void CinematicPlayer::PauseMusicForCinematic() {
  if (!pausedMusic_.IsEmpty()) return;  // held already
  SoundManager* sounds = GetSoundManager();
  if (sounds == nullptr) return;
  SoundGroup* music = sounds->GetSound(SoundManager::StandardGroupName(SoundManager::kGroupMusic));
  Array<WeakRef> active(kMemCinematic);
  sounds->CopyActiveInstances(active);
  for (const WeakRef& ref : active) {
    SoundInst* instance = ref.Get<SoundInst>();
    if (instance == nullptr || !instance->IsPlaying() || !SoundNode::IsWithin(music, instance)) continue;
    instance->Pause(true);
    pausedMusic_.Add(ref);
  }
  for (const WeakRef& ref : active) {
    SoundInst* instance = ref.Get<SoundInst>();
    if (instance != nullptr && !IsPausedMusic(instance) && instance->IsPlaying()) instance->StopNow();
  }
  // A music instance's pause only marks it: the sequencer that sounds it is
  // held as well, unless something else holds it already.
  if (!pausedMusic_.IsEmpty() && !IsMusicPaused()) {
    vrk::PauseMusic();
    musicPaused_ = 1;
  }
}

bool CinematicPlayer::IsPausedMusic(const SoundInst* instance) const {
  for (const WeakRef& ref : pausedMusic_) {
    if (ref.Get<SoundInst>() == instance) return true;
  }
  return false;
}

void CinematicPlayer::ResumeMusicAfterCinematic() {
  for (const WeakRef& ref : pausedMusic_) {
    if (SoundInst* instance = ref.Get<SoundInst>()) instance->Pause(false);
  }
  pausedMusic_.Clear();
  if (musicPaused_) vrk::ResumeMusic();
  musicPaused_ = 0;
}

void CinematicPlayer::PrepareActors(Cinematic& cinematic) {
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack();
    if (actor == nullptr) continue;
    actor->Reset();
    if (!actor->GetCreatureClass().IsEmpty() && actor->GetOwnCreature() == nullptr) actor->CreateCreature();
  }
}

void CinematicPlayer::ReleaseActors(Cinematic& cinematic) {
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack();
    if (actor == nullptr) continue;
    delete actor->GetOwnCreature();
    actor->SetOwnCreature(nullptr);
    actor->SetLinkedCreature(nullptr);
  }
}

void CinematicPlayer::ReleaseSounds(Cinematic& cinematic) {
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    if (CinematicActorTrack* actor = cinematic.GetTrack(i)->AsActorTrack()) actor->Reset();
  }
  if (CinematicCommandTrack* commands = cinematic.GetCommandTrack()) {
    for (int32_t slot = 0; slot < kCinematicSlots; ++slot) commands->ReleaseSound(slot);
  }
}

void CinematicPlayer::Broadcast(uint32_t id, const Cinematic& cinematic, uint8_t value) {
  Message message{cinematic.GetName(), value};
  BroadcastMessage(CreatureMessage(id, CreatureMessage::kModeAll, &message), nullptr);
}

void InitCinematicPlayer() {
  if (s_player == nullptr) s_player = new CinematicPlayer();
}

void ShutdownCinematicPlayer() {
  delete s_player;
  s_player = nullptr;
}

CinematicPlayer* GetCinematicPlayer() { return s_player; }

}  // namespace vrk
