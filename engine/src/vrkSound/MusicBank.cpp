#include "vrkSound/MusicBank.h"

#include <algorithm>
#include <cstdio>

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"
#include "foundation/KeywordSet.h"
#include "foundation/String.h"
#include "platform/StreamManager.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/SoundManager.h"

namespace vrk {
namespace {

MusicManager* g_musicManager = nullptr;
MusicSoundType* g_musicType = nullptr;

// The sample pieces pass through here on their way to the upload.
uint8_t g_piece[MusicBankLoader::kPiece];

// A size word; the image before the second one has any length, so the word
// is read where it stands rather than at the next aligned place.
int32_t ReadSize(ResourceInput& input) {
  uint8_t b[4] = {};
  input.Read(b, 4);
  return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

void FreeImage(uint8_t*& image) {
  if (image != nullptr) Alloc::s_defAllocator->Free(image);
  image = nullptr;
}

}  // namespace

// ---- MusicBank ----

MusicBank::MusicBank(const Symbol& name, uint8_t* image, uint32_t size, int32_t slot)
    : name_(name), image_(image), imageSize_(size), slot_(slot) {
  if (g_musicManager) g_musicManager->Add(this);
}

MusicBank::~MusicBank() {
  if (g_musicManager) g_musicManager->Remove(this);
  ReleaseData();
}

void MusicBank::ReleaseData() {
  // The slot's music stops before its image goes.
  if (slot_ != kNoSlot) UnloadMusicSlot(GetMusicSlot(slot_));
  slot_ = kNoSlot;
  FreeImage(image_);
  imageSize_ = 0;
}

MusicBank* FindMusicBank(const Symbol& name) { return g_musicManager ? g_musicManager->FindBank(name) : nullptr; }

void UnloadMusicBank(MusicBank* bank) {
  if (bank != nullptr && bank->IsLoaded()) bank->ReleaseData();
}

// ---- MusicManager ----

void* MusicManager::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  if (size > UINT32_MAX) return nullptr;
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemVrkSound);
}

void MusicManager::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

MusicManager::MusicManager() : ResourceType("musicbnk") { g_musicManager = this; }

MusicManager::~MusicManager() {
  for (auto& entry : banks_) entry.second->ReleaseData();
  if (g_musicManager == this) g_musicManager = nullptr;
}

MusicManager* MusicManager::Get() { return g_musicManager; }

LoadRequest* MusicManager::BeginLoad(ResourceInput& input, const Symbol& name) {
  MusicBank* existing = FindBank(name);
  if (existing != nullptr && existing->IsLoaded()) return new (kMemVrkSys) LoadedResource(existing);
  bool anyLoaded = false;
  for (auto& entry : banks_) anyLoaded = anyLoaded || entry.second->IsLoaded();
  if (anyLoaded) {
    if (SoundManager* manager = GetSoundManager())
      if (SoundType* music = manager->FindType(Symbol("music"))) music->StopAll();
    for (auto& entry : banks_) UnloadMusicBank(entry.second);
  }
  return new (kMemVrkSound) MusicBankLoader(input, name);
}

MusicBank* MusicManager::FindBank(const Symbol& name) const {
  auto it = banks_.find(name);
  return it == banks_.end() ? nullptr : it->second;
}

MusicBank* MusicManager::FindOrLoad(const Symbol& name) {
  if (MusicBank* bank = FindBank(name)) return bank;
  StreamManager* streams = GetStreamManager();
  if (streams == nullptr || name.GetIndex() == 0) return nullptr;
  char path[kMusicNameChars + 1];
  std::snprintf(path, sizeof path, "%s", name.GetText());
  for (char* c = path; *c != 0; ++c)
    if (*c == '\\') *c = '/';
  streams->DemandLoad(Symbol(path), this);
  return FindBank(Symbol(path));
}

void MusicManager::Add(MusicBank* bank) {
  if (bank) banks_[bank->GetName()] = bank;
}

void MusicManager::Remove(MusicBank* bank) {
  auto it = banks_.find(bank->GetName());
  if (it != banks_.end() && it->second == bank) banks_.erase(it);
}

// ---- MusicBankLoader ----

MusicBankLoader::MusicBankLoader(ResourceInput& input, const Symbol& name) : input_(&input), name_(name) {}

MusicBankLoader::~MusicBankLoader() {
  if (result_ != nullptr) {
    RefObject::Delete(result_);  // the bank gives back the slot and the image
    return;
  }
  if (!taken_) {
    UnloadMusicSlot(GetMusicSlot(slot_));
    FreeImage(image_);
  }
}

int32_t MusicBankLoader::Fail() {
  failed_ = true;
  UnloadMusicSlot(GetMusicSlot(slot_));
  slot_ = MusicBank::kNoSlot;
  FreeImage(image_);
  return kFinished;
}

int32_t MusicBankLoader::Update() {
  if (failed_ || result_ != nullptr || taken_) return kFinished;
  return slot_ == MusicBank::kNoSlot ? ReadImage() : ReadSamples();
}

int32_t MusicBankLoader::ReadImage() {
  if (!imageStarted_) {
    if (input_->GetAvailable() < std::min(input_->GetLimitRemaining(), 4u)) return kWaiting;
    const uint32_t left = input_->GetLimitRemaining();
    const int32_t size = ReadSize(*input_);
    if (left < 4 || size <= 0 || static_cast<uint32_t>(size) > left - 4) {
      ReportError("*** Music bank %s: the chunk does not hold the %d-byte music file it names\n", name_.GetText(),
                  size);
      return Fail();
    }
    imageSize_ = static_cast<uint32_t>(size);
    image_ = static_cast<uint8_t*>(Alloc::s_defAllocator->Alloc(imageSize_, kMemMisc));
    if (image_ == nullptr) {
      ReportError("*** Music bank %s: no memory for its %u-byte music file\n", name_.GetText(), imageSize_);
      return Fail();
    }
    input_->PushLimit(imageSize_);
    imageStarted_ = true;
  }
  if (imageWritten_ < imageSize_) {
    const uint32_t n = std::min(imageSize_ - imageWritten_, kPiece);
    if (input_->GetAvailable() < n) return kWaiting;
    const uint32_t got = input_->Read(image_ + imageWritten_, n);
    imageWritten_ += got;
    if (got < n) {
      ReportError("*** Music bank %s: the chunk ended inside its music file\n", name_.GetText());
      return Fail();
    }
    return kWorking;
  }
  input_->EndChunk();
  const int32_t index = FindFreeMusicSlot();
  if (LoadMusicSlot(index, image_, imageSize_, name_.GetText()) == nullptr) return Fail();
  slot_ = index;
  return kWorking;
}

int32_t MusicBankLoader::ReadSamples() {
  MusicSlot* slot = GetMusicSlot(slot_);
  if (pieceLeft_ != 0) {
    const uint32_t used = std::min(UploadMusicSamples(slot, piece_, pieceLeft_), pieceLeft_);
    piece_ += used;
    // An upload that takes nothing would be offered the same bytes forever.
    pieceLeft_ = used == 0 ? 0 : pieceLeft_ - used;
    return kWorking;
  }
  if (!samplesStarted_) {
    if (input_->GetAvailable() < std::min(input_->GetLimitRemaining(), 4u)) return kWaiting;
    const uint32_t left = input_->GetLimitRemaining();
    const int32_t size = ReadSize(*input_);
    if (left < 4 || size < 0 || static_cast<uint32_t>(size) > left - 4)
      ReportError("*** Music bank %s: its sample data is cut short; the samples not there stay silent\n",
                  name_.GetText());
    input_->PushLimit(size < 0 ? 0u : static_cast<uint32_t>(size));
    samplesStarted_ = true;
  }
  const uint32_t remaining = sourceEnded_ ? 0 : input_->GetLimitRemaining();
  if (remaining == 0) {
    input_->EndChunk();
    result_ = new MusicBank(name_, image_, imageSize_, slot_);
    if (result_ == nullptr) return Fail();
    image_ = nullptr;
    slot_ = MusicBank::kNoSlot;
    return kFinished;
  }
  const uint32_t n = std::min(remaining, kPiece);
  if (input_->GetAvailable() < n) return kWaiting;
  pieceLeft_ = input_->Read(g_piece, n);
  piece_ = g_piece;
  if (pieceLeft_ < n) {
    ReportError("*** Music bank %s: its sample data ended early; the samples not there stay silent\n",
                name_.GetText());
    sourceEnded_ = true;
  }
  return kWorking;
}

MusicBank* MusicBankLoader::TakeResult() {
  MusicBank* result = result_;
  result_ = nullptr;
  taken_ = true;
  return result;
}

// ---- Music ----

Music::Music(const Symbol& name) : Sound(name, SoundManager::StandardGroupName(SoundManager::kGroupMusic)) {}

Music::~Music() = default;

bool Music::Load(const KeywordSet& definition) {
  definition.GetSymbol(Symbol("music"), bankName_, 0);
  MusicManager* manager = MusicManager::Get();
  bank_ = manager != nullptr && bankName_.GetIndex() != 0 ? manager->FindOrLoad(bankName_) : nullptr;
  return bank_.Get() != nullptr && Sound::Load(definition);
}

SoundInst* Music::NewInstance() {
  if (instance_ == nullptr) {
    instance_ = new MusicInst(this);
    if (instance_ == nullptr) return nullptr;
  } else if ((instance_->GetActiveFlags() & SoundInst::kPlaying) != 0) {
    instance_->ClearPlaying();
  }
  instance_->AddUse();
  return instance_;
}

// ---- MusicInst ----

MusicInst::MusicInst(Music* music)
    : music_(music), slot_(music->GetBank() != nullptr ? music->GetBank()->GetSlot() : MusicBank::kNoSlot) {}

MusicInst::~MusicInst() {
  if (g_musicType != nullptr) g_musicType->Unlink(this);
  if (Music* music = music_.Get()) music->instance_ = nullptr;
}

MusicSlot* MusicInst::LiveSlot() const {
  const Music* music = music_.Get();
  const MusicBank* bank = music != nullptr ? music->GetBank() : nullptr;
  if (bank == nullptr || slot_ == MusicBank::kNoSlot || bank->GetSlot() != slot_) return nullptr;
  MusicSlot* slot = GetMusicSlot(slot_);
  return slot != nullptr && slot->taken != 0 ? slot : nullptr;
}

void MusicInst::Start() {
  if (started_) return;
  MusicSlot* slot = LiveSlot();
  if (slot == nullptr) return;
  StartMusicSlot(slot);
  started_ = true;
  if (g_musicType != nullptr) g_musicType->Link(this);
}

void MusicInst::StopNow() {
  if (!started_) return;
  StopMusicSlot(LiveSlot());
  started_ = false;
  if (g_musicType != nullptr) g_musicType->Unlink(this);
}

bool MusicInst::IsPlaying() { return started_ && LiveSlot() != nullptr; }

void MusicInst::Play() {
  if (uses_ == 1) {
    SoundInst::Play();
    return;
  }
  --uses_;
}

void MusicInst::Release() {
  if (--uses_ > 0) return;
  StopNow();
  delete this;
}

// ---- MusicSoundType ----

MusicSoundType::MusicSoundType() : SoundType(Symbol("music")) { g_musicType = this; }

MusicSoundType::~MusicSoundType() {
  for (MusicInst* instance = first_; instance != nullptr; instance = instance->next_) instance->previous_ = nullptr;
  first_ = nullptr;
  if (g_musicType == this) g_musicType = nullptr;
}

MusicSoundType* MusicSoundType::Get() { return g_musicType; }

void MusicSoundType::PauseGroup(bool paused, SoundGroup* group) {
  SoundManager* manager = GetSoundManager();
  if (manager == nullptr || group == nullptr) return;
  SoundNode* music = manager->FindGroup(SoundManager::StandardGroupName(SoundManager::kGroupMusic));
  bool below = false;
  for (SoundNode* node = music; node != nullptr && !below; node = node->GetParent()) below = node == group;
  if (!below) return;
  paused_ = paused;
  if (paused) PauseMusic();
  else ResumeMusic();
}

void MusicSoundType::StopAll() {
  while (first_ != nullptr) first_->StopNow();
}

void MusicSoundType::Link(MusicInst* instance) {
  instance->previous_ = nullptr;
  instance->next_ = first_;
  if (first_ != nullptr) first_->previous_ = instance;
  first_ = instance;
}

void MusicSoundType::Unlink(MusicInst* instance) {
  if (instance->previous_ != nullptr) instance->previous_->next_ = instance->next_;
  else if (first_ == instance) first_ = instance->next_;
  else return;  // not linked
  if (instance->next_ != nullptr) instance->next_->previous_ = instance->previous_;
  instance->previous_ = instance->next_ = nullptr;
}

}  // namespace vrk
