#include "sp/save/SPProfile.h"

#include <cstdio>
#include <cstring>

#include "game/core/GameOptions.h"
#include "platform/File.h"
#include "platform/FileDevice.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveFolder.h"
#include "sp/save/SaveManager.h"

namespace sp {

namespace {

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads one little-endian word; false on a short read.
bool ReadU32(File& file, uint32_t& out) {
  uint8_t bytes[4];
  if (file.Read(4, bytes) != 4) return false;
  out = GetU32(bytes);
  return true;
}

// The options of a new profile: vibration and stereo on, layouts 0,
// volumes 1, colour scale 0.5, look sensitivity 1.
ProfileOptionRecord DefaultOptions() {
  ProfileOptionRecord options;
  options.flags = ProfileOptionRecord::kFlagVibration | ProfileOptionRecord::kFlagStereo;
  return options;
}

// What a slot file without a game holds after its header.
constexpr int32_t kZeroChunk = 4096;
const uint8_t kZeros[kZeroChunk] = {};

}  // namespace

// ---- CardDate ----

CardDate CardDate::From(const FileDate& date) {
  CardDate out;
  out.year = date.year;
  out.month = date.month;
  out.day = date.day;
  out.seconds = date.seconds;
  return out;
}

int CardDate::Compare(const CardDate& other) const {
  if (DateKey() != other.DateKey()) return DateKey() < other.DateKey() ? -1 : 1;
  if (seconds != other.seconds) return seconds < other.seconds ? -1 : 1;
  return 0;
}

// ---- SaveSlot ----

uint32_t SaveSlot::DescriptorChecksum() const {
  return descriptor.reserved + (static_cast<uint32_t>(descriptor.map) << 16 | descriptor.mission);
}

bool SaveSlot::IsInvalid() const {
  return state != kValid || checksum != DescriptorChecksum() || stamp != expectedStamp || damage != nullptr;
}

void SaveSlot::SetDescriptor(const SlotDescriptor& d) {
  descriptor = d;
  state = kValid;
  checksum = DescriptorChecksum();
}

void SaveSlot::RestoreDescriptor(const SlotDescriptor& copy) { SetDescriptor(copy); }

bool SaveSlot::SetFromGameFlow() {
  GameFlowManager* manager = GameFlowManager::Get();
  GlobalState* global = manager != nullptr ? manager->GetGlobalState() : nullptr;
  const MissionState* mission = global != nullptr ? global->GetMissionState() : nullptr;
  if (mission == nullptr) return false;
  const int32_t missionIndex = global->GetMissionIndex();
  // The map the captured state records: the running one, or the one whose
  // entry waits for the save prompt.
  const int32_t mapIndex = mission->GetSavedMapIndex();
  if (missionIndex < 0 || mapIndex < 0) return false;
  SlotDescriptor d = descriptor;
  d.mission = static_cast<uint16_t>((missionIndex + 1) & 0xFF);
  d.map = static_cast<uint16_t>(mapIndex & 0xFF);
  SetDescriptor(d);
  return true;
}

bool SaveSlot::ReadHeader(File& file) {
  if (!ReadU32(file, state) || !ReadU32(file, checksum) || !ReadU32(file, stamp)) {
    state = 0;
    return false;
  }
  expectedStamp = stamp;
  if (state != kValid) return true;
  uint8_t bytes[8];
  if (file.Read(8, bytes) != 8) return false;
  descriptor.reserved = GetU32(bytes);
  descriptor.mission = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  descriptor.map = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  return true;
}

bool SaveSlot::ReadWithState(File& file) {
  SaveManager* saves = SaveManager::Get();
  damage = nullptr;
  if (!ReadHeader(file) || saves == nullptr || !saves->ReadState(file)) return false;
  expectedStamp = saves->StateChecksum();
  // The stamp sums the game's words but not the length word that says how
  // many there are: a length that does not fit what the block holds would
  // let a damaged block pass it.
  if (!saves->IsStateWhole()) damage = "its game block's length word does not match the game it holds";
  return true;
}

bool SaveSlot::WriteHeader(File& file) const {
  uint8_t bytes[kHeaderBytes];
  PutU32(bytes, state);
  PutU32(bytes + 4, checksum);
  PutU32(bytes + 8, stamp);
  PutU32(bytes + 12, descriptor.reserved);
  bytes[16] = static_cast<uint8_t>(descriptor.mission);
  bytes[17] = static_cast<uint8_t>(descriptor.mission >> 8);
  bytes[18] = static_cast<uint8_t>(descriptor.map);
  bytes[19] = static_cast<uint8_t>(descriptor.map >> 8);
  return file.Write(kHeaderBytes, bytes) == kHeaderBytes;
}

bool SaveSlot::Write(File& file, bool withGame) {
  SaveManager* saves = SaveManager::Get();
  if (withGame && saves == nullptr) return false;
  damage = nullptr;
  stamp = expectedStamp = withGame ? saves->StateChecksum() : 0;
  if (state != kValid) {
    state = kValid;
    checksum = DescriptorChecksum();
  }
  if (!WriteHeader(file)) return false;
  if (withGame) return saves->WriteState(file);
  for (uint32_t done = 0; done < SaveManager::kStateBytes; done += kZeroChunk)
    if (file.Write(kZeroChunk, kZeros) != kZeroChunk) return false;
  return true;
}

// ---- SPProfile ----

SPProfile::SPProfile() {
  const ProfileOptionRecord options = DefaultOptions();
  options.Write(block_ + kOptionsOffset);
  checksum = BlockChecksum();
}

uint32_t SPProfile::BlockChecksum() const {
  uint32_t sum = 0;
  for (int32_t i = 0; i < kBlockBytes; i += 4) sum += GetU32(block_ + i);
  return sum;
}

vrk::String SPProfile::GetName() const {
  const char* name = reinterpret_cast<const char*>(block_);
  return vrk::String(name, name + strnlen(name, kNameBytes - 1));
}

uint32_t SPProfile::GetReserved() const { return GetU32(block_ + kReservedOffset); }

void SPProfile::SetBlock(const uint8_t (&block)[kBlockBytes]) { std::memcpy(block_, block, kBlockBytes); }

void SPProfile::SetName(const char* name) {
  std::memset(block_, 0, kNameBytes);
  if (name != nullptr) std::strncpy(reinterpret_cast<char*>(block_), name, kNameBytes - 1);
  const uint32_t sum = BlockChecksum();
  if (sum != checksum) unchanged = false;
  checksum = sum;
}

bool SPProfile::NeedsSave() const { return version != kVersion || checksum != BlockChecksum(); }

void SPProfile::ApplyOptions() const {
  if (NeedsSave()) return;
  ProfileOptionRecord options;
  if (!options.Read(block_ + kOptionsOffset, ProfileOptionRecord::kSize)) return;
  GameOptions::LoadFromProfile(options);
  GameOptions::Apply();
}

void SPProfile::CaptureOptions() {
  version = kVersion;
  ProfileOptionRecord options;
  options.Read(block_ + kOptionsOffset, ProfileOptionRecord::kSize);
  GameOptions::SaveToProfile(options);
  options.Write(block_ + kOptionsOffset);
  const uint32_t sum = BlockChecksum();
  if (sum != checksum) unchanged = false;
  checksum = sum;
}

void SPProfile::Reset(bool clear) {
  if (clear) {
    unchanged = false;
    version = kCleared;
    block_[0] = 0;
  } else {
    version = kVersion;
    checksum = BlockChecksum();
  }
}

int32_t SPProfile::FindUsedSlot(bool includeInvalid) const {
  for (int32_t i = 1; i <= kSlots; ++i) {
    const SaveSlot& slot = slots_[i];
    const bool invalid = slot.IsInvalid();
    if ((!invalid && !slot.IsEmpty()) || (invalid && includeInvalid)) return i;
  }
  return -1;
}

int32_t SPProfile::FindLatestSlot() const {
  int32_t best = -1;
  for (int32_t i = 1; i <= kSlots; ++i) {
    const SaveSlot& slot = slots_[i];
    if (slot.IsInvalid() || slot.IsEmpty()) continue;
    if (best < 0 || slot.date.Compare(slots_[best].date) > 0) best = i;
  }
  return best;
}

int32_t SPProfile::FindFirstEmptySlot() const {
  for (int32_t i = 1; i <= kSlots; ++i)
    if (slots_[i].IsEmpty()) return i;
  return -1;
}

vrk::String SPProfile::SlotFileName(int32_t slot) {
  char name[] = "game1.dat";
  name[4] = static_cast<char>('0' + slot);
  return vrk::String(name);
}

bool SPProfile::SlotFilesExist(SaveFolder& folder) {
  for (int32_t i = 1; i <= kSlots; ++i)
    if (!folder.FileExists(SlotFileName(i).CStr())) return false;
  return true;
}

bool SPProfile::Read(File& profileFile, SaveFolder& folder, int32_t loadSlot) {
  if (!ReadU32(profileFile, version)) {
    version = 0;
    return false;
  }
  if (version == kVersion) {
    if (!ReadU32(profileFile, checksum) || profileFile.Read(kBlockBytes, block_) != kBlockBytes) return false;
  }
  for (int32_t i = 1; i <= kSlots; ++i) {
    SaveSlot& slot = slots_[i];
    const vrk::String name = SlotFileName(i);
    File* file = folder.OpenFile(name.CStr(), false);
    if (file == nullptr) {
      slot.state = 0;
      return i != loadSlot;
    }
    CardDate modified;
    if (folder.GetModified(name.CStr(), modified)) slot.date = modified;
    if (i == loadSlot) {
      const bool read = slot.ReadWithState(*file);
      folder.CloseFile(file);
      if (!read) return false;
    } else {
      const bool read = slot.ReadHeader(*file);
      folder.CloseFile(file);
      if (!read) return slot.IsInvalid();
    }
  }
  unchanged = true;
  return true;
}

bool SPProfile::Write(File& profileFile, SaveFolder& folder, int32_t saveSlot, bool profileExisted) {
  const SaveManager* saves = SaveManager::Get();
  const bool held = saves != nullptr && saves->GetState() == SaveManager::kHeld;
  uint8_t header[8];
  PutU32(header, version);
  PutU32(header + 4, checksum);
  if (profileFile.Write(8, header) != 8 || profileFile.Write(kBlockBytes, block_) != kBlockBytes) return false;
  for (int32_t i = 1; i <= kSlots; ++i) {
    SaveSlot& slot = slots_[i];
    const bool withGame = i == saveSlot && held;
    const vrk::String name = SlotFileName(i);
    const bool rewrite = withGame || !folder.FileExists(name.CStr()) || slot.IsInvalid() ||
                         (slot.IsEmpty() && !profileExisted);
    if (!rewrite) continue;
    File* file = folder.OpenFile(name.CStr(), true);
    if (file == nullptr) return false;
    const bool written = slot.Write(*file, withGame);
    // The card keeps the old file unless the new one reached it whole.
    if (!folder.CloseFile(file) || !written) return false;
    CardDate modified;
    if (folder.GetModified(name.CStr(), modified)) slot.date = modified;
  }
  unchanged = true;
  return true;
}

int32_t ParseProfileFolderName(const char* name, bool exact) {
  if (name == nullptr || (exact && std::strlen(name) != 7)) return 0;
  int n = 0;
  if (std::sscanf(name, "SPProf%d", &n) != 1 || n < 1 || n > SPProfile::kSlots) return 0;
  return n;
}

vrk::String ProfileFolderName(int32_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "SPProf%d", static_cast<int>(n));
  return vrk::String(name);
}

}  // namespace sp
