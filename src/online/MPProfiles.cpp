#include "online/MPProfiles.h"

#include <cstdio>
#include <cstring>

#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/RefObject.h"
#include "foundation/WString.h"
#include "platform/File.h"
#include "platform/MemoryCardDevice.h"
#include "platform/MemoryCardFile.h"

namespace {

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutFloat(uint8_t* p, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(p, bits);
}

// The option record of a new profile: vibration and stereo on, on-foot
// layout 7, vehicle layout 0, volumes 1.0, colour scale 0.5, look
// sensitivity 1.0.
void PutDefaultOptions(uint8_t* options) {
  PutU32(options + 0, 0x6);
  PutU32(options + 4, 7);
  PutU32(options + 8, 0);
  for (int offset : {12, 16, 20, 28}) PutFloat(options + offset, 1.0f);
  PutFloat(options + 24, 0.5f);
}

bool CardReady(MemoryUnitDevice* card) { return card && card->GetState() == MemoryUnitDevice::kReady; }

vrk::WString Wide(const char* text) { return vrk::WString(text, static_cast<int>(std::strlen(text))); }

// The card file of the volume, or null.
MemoryCardSyncFile* OpenCardFile(FileVolume* volume, const char* name, int32_t mode) {
  auto* cardVolume = static_cast<MemoryCardVolume*>(volume);
  MemoryCardFileDevice* device = cardVolume ? cardVolume->GetCardDevice() : nullptr;
  return device ? device->OpenCardFile(name, mode) : nullptr;
}

}  // namespace

// ---- one profile ----

MPProfile::MPProfile() {
  PutDefaultOptions(block_ + kOptionsOffset);
  checksum_ = BlockChecksum(block_);
}

uint32_t MPProfile::BlockChecksum(const uint8_t* block) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < kBlockSize; i += 4) sum += GetU32(block + i);
  return sum;
}

void MPProfile::Resum() {
  const uint32_t sum = BlockChecksum(block_);
  if (sum != checksum_) clean_ = false;
  checksum_ = sum;
}

void MPProfile::SetText(int32_t offset, const char* text) {
  if (IsDamaged()) return;
  uint8_t* field = block_ + offset;
  std::memset(field, 0, kTextSize);
  if (text) std::strncpy(reinterpret_cast<char*>(field), text, kTextSize - 1);
  field[kTextSize - 1] = 0;
  Resum();
}

void MPProfile::SetOptions(const uint8_t* options) {
  if (IsDamaged()) return;
  std::memcpy(block_ + kOptionsOffset, options, kOptionsSize);
  Resum();
}

const char* MPProfile::GetAccountName() const {
  return IsDamaged() ? "" : reinterpret_cast<const char*>(block_ + kNameOffset);
}

bool MPProfile::NeedsSave() const { return state_ != kStored || BlockChecksum(block_) != checksum_; }

bool MPProfile::Read(File& file) {
  uint8_t bytes[kFileSize];
  uint32_t size = file.Read(4, bytes) == 4 ? 4 : 0;
  if (size == 4 && GetU32(bytes) == kStored && file.Read(kFileSize - 4, bytes + 4) == kFileSize - 4) size = kFileSize;
  return Read(bytes, size);
}

bool MPProfile::Read(const uint8_t* bytes, uint32_t size) {
  damage_ = nullptr;
  if (size < 4) {
    state_ = 0;
    return false;
  }
  state_ = GetU32(bytes);
  if (state_ != kStored) {
    clean_ = true;
    return true;
  }
  if (size < static_cast<uint32_t>(kFileSize)) {
    state_ = 0;
    return false;
  }
  checksum_ = GetU32(bytes + 4);
  std::memcpy(block_, bytes + 8, kBlockSize);
  clean_ = true;
  if (BlockChecksum(block_) != checksum_)
    damage_ = "its checksum does not match its contents";
  else if (block_[kNameOffset + kTextSize - 1] != 0)
    damage_ = "its account name has no end";
  else if (block_[kPasswordOffset + kTextSize - 1] != 0)
    damage_ = "its password has no end";
  return true;
}

bool MPProfile::Write(File& file) {
  uint8_t bytes[kFileSize];
  PutU32(bytes, state_);
  PutU32(bytes + 4, checksum_);
  std::memcpy(bytes + 8, block_, kBlockSize);
  return file.Write(kFileSize, bytes) == kFileSize;
}

// ---- the store ----

MPProfiles::~MPProfiles() { ClearAll(); }

bool MPProfiles::VolumeName(int32_t n, char (&name)[8]) {
  if (!IsSlot(n)) return false;
  std::snprintf(name, sizeof name, "MPProf%d", static_cast<int>(n));
  return true;
}

MPProfile* MPProfiles::GetProfile(int32_t n) const { return IsSlot(n) ? slots_[n - 1] : nullptr; }

void MPProfiles::ClearSlot(int32_t n) {
  if (!IsSlot(n)) return;
  delete slots_[n - 1];
  slots_[n - 1] = nullptr;
}

void MPProfiles::ResetSlot(int32_t n) {
  if (!IsSlot(n)) return;
  ClearSlot(n);
  slots_[n - 1] = new MPProfile();
}

void MPProfiles::ClearAll() {
  for (int32_t n = 1; n <= kSlots; ++n) ClearSlot(n);
}

bool MPProfiles::ProfileExists(MemoryUnitDevice* card, int32_t n) const {
  char name[8];
  if (!CardReady(card) || !VolumeName(n, name)) return false;
  vrk::Array<vrk::WString> names(kFileCategory);
  if (!card->GetDirectory(names)) return false;
  const vrk::WString wanted = Wide(name);
  for (const vrk::WString& listed : names)
    if (listed.Equals(wanted.Chars(), wanted.Length())) return true;
  return false;
}

bool MPProfiles::LoadProfile(MemoryUnitDevice* card, int32_t n) {
  if (!IsSlot(n)) return false;
  ResetSlot(n);
  MPProfile* profile = slots_[n - 1];
  if (!profile) return false;
  char name[8];
  VolumeName(n, name);
  bool read = false;
  if (ProfileExists(card, n)) {
    vrk::RefPtr<FileVolume> volume = card->OpenVolume(Wide(name));
    MemoryCardSyncFile* file = OpenCardFile(volume.Get(), kFileName, 0);
    if (file) {
      read = profile->Read(*file);
      delete file;
      if (profile->IsDamaged())
        vrk::ReportError("Profile %s/%s is damaged (%s); it is kept as it is until the player replaces it\n", name,
                         kFileName, profile->GetDamage());
      return read;
    }
  }
  profile->SetEmpty(true);
  return false;
}

bool MPProfiles::SaveProfile(MemoryUnitDevice* card, int32_t n) {
  char name[8];
  if (!CardReady(card) || !VolumeName(n, name)) return false;
  vrk::RefPtr<FileVolume> volume = card->OpenVolume(Wide(name));
  MemoryCardSyncFile* file = OpenCardFile(volume.Get(), kFileName, 1);
  if (!file) return false;
  if (!slots_[n - 1]) slots_[n - 1] = new MPProfile();
  MPProfile* profile = slots_[n - 1];
  bool written = profile && profile->Write(*file);
  // Only a file that reached the card whole counts as saved.
  if (file->Close() != 0) written = false;
  delete file;
  if (written) profile->MarkSaved();
  return written;
}
