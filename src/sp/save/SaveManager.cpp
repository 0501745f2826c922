#include "sp/save/SaveManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console/cdvd/Cdvd.h"
#include "foundation/Array.h"
#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"
#include "foundation/WString.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "platform/ResourcePaths.h"
#include "sp/flow/GameFlowManager.h"
#include "sp/save/SaveFolder.h"
#include "sp/save/SaveTexts.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/StateStream.h"

namespace sp {

namespace {

constexpr int32_t kIconSysBytes = 964;
constexpr int32_t kIconTitleOffset = 192;
constexpr int32_t kIconTitleBytes = 68;  // 67 characters and their end

bool CardReady(MemoryUnitDevice* card) { return card != nullptr && card->GetState() == MemoryUnitDevice::kReady; }

vrk::WString Wide(const vrk::String& text) { return vrk::WString(text.CStr(), static_cast<int>(text.Length())); }

vrk::String IconSourcePath() {
  ResourcePaths* paths = GetResourcePaths();
  vrk::String path = paths != nullptr ? paths->GetFullRoot() : vrk::String();
  path += PS2SaveManager::kIconSource;
  return path;
}

// The disc's icon, whole; false when it cannot be read.
bool ReadIconSource(vrk::MemoryBuffer& buffer) {
  FileVolume* volume = FileSystemBase::GetCurrentVolume();
  return volume != nullptr && volume->LoadFile(IconSourcePath().CStr(), buffer);
}

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutFloat(uint8_t* p, float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  PutU32(p, bits);
}

// The console's save-icon descriptor: "PS2D", the offset of the title's
// second line, a half-opaque background darkening downwards, three lights
// and an ambient one, the title, and "icon.icn" for every view.
void BuildIconSys(uint8_t (&out)[kIconSysBytes], const vrk::String& title, uint16_t secondLine) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, "PS2D", 4);
  PutU16(out + 6, secondLine);
  PutU32(out + 12, 0x40);
  for (int corner = 0; corner < 4; ++corner) PutU32(out + 16 + 16 * corner + 8, corner < 2 ? 0x50 : 0x10);
  const float directions[3][3] = {{0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {0.0f, -0.5f, 0.5f}};
  for (int light = 0; light < 3; ++light)
    for (int axis = 0; axis < 3; ++axis) PutFloat(out + 80 + 16 * light + 4 * axis, directions[light][axis]);
  for (int light = 0; light < 3; ++light)
    for (int channel = 0; channel < 3; ++channel) PutFloat(out + 128 + 16 * light + 4 * channel, 0.5f);
  for (int channel = 0; channel < 3; ++channel) PutFloat(out + 176 + 4 * channel, 0.3f);
  std::strncpy(reinterpret_cast<char*>(out + kIconTitleOffset), title.CStr(), kIconTitleBytes - 1);
  for (int at : {260, 324, 388}) std::memcpy(out + at, "icon.icn", 8);
}

// Writes the bytes as the whole file; true once the card holds them.
bool WriteWholeFile(SaveFolder& folder, const char* name, const void* bytes, int32_t size) {
  File* file = folder.OpenFile(name, true);
  if (file == nullptr) return false;
  const bool written = file->Write(size, bytes) == size;
  return folder.CloseFile(file) && written;
}

}  // namespace

SaveManager* SaveManager::s_instance = nullptr;

void SaveManager::Create() {
  if (s_instance == nullptr) s_instance = new PS2SaveManager();
}

void SaveManager::Install(SaveManager* manager) {
  Destroy();
  s_instance = manager;
}

void SaveManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

SaveManager::SaveManager() = default;

SaveManager::~SaveManager() { ReleaseProfiles(); }

// ---- the captured game state ----

void SaveManager::SetPendingOp(int32_t op) {
  if (op >= kCaptureOp && op <= kRestoreOp) pendingOp_ = op;
}

void SaveManager::RunPendingOp() {
  const int32_t op = pendingOp_;
  pendingOp_ = kNoOp;
  switch (op) {
    case kCaptureOp:
      CaptureState();
      break;
    case kCaptureAndSaveOp:
      CaptureState();
      UIEventRegistry::Dispatch(kSaveScreenEvent);
      break;
    case kRestoreOp:
      RestoreState();
      break;
    default:
      break;
  }
}

void SaveManager::CaptureState() {
  state_ = kCapturing;
  vrk::StateWriter writer(buffer_, kStateBytes);
  writer.BeginBlock();
  if (GameFlowManager* flow = GameFlowManager::Get()) flow->Save(writer);
  writer.EndBlock();
  if (writer.Overflowed()) {
    // What did not fit is lost: the block that was held goes with it rather
    // than be read back half.
    vrk::ReportError("SaveManager: the game state does not fit its %u bytes; nothing is held\n", kStateBytes);
    std::memset(buffer_, 0, 4);
    state_ = kNothing;
    return;
  }
  // The filler after the state is zero, so that a slot file says nothing
  // of earlier games.
  std::memset(buffer_ + writer.GetOffset(), 0, kStateBytes - writer.GetOffset());
  state_ = kHeld;
}

void SaveManager::RestoreState() {
  if (state_ != kHeld) return;
  state_ = kRestoring;
  vrk::StateReader reader(buffer_, kStateBytes);
  reader.EnterBlock();
  if (GameFlowManager* flow = GameFlowManager::Get()) flow->Restore(reader);
  reader.LeaveBlock();
  state_ = kHeld;
}

uint32_t SaveManager::GetStateLength() const {
  if (state_ != kHeld) return 0;
  uint32_t length = 0;
  std::memcpy(&length, buffer_, 4);
  return length <= kStateBytes - 4 ? length : kStateBytes - 4;
}

bool SaveManager::IsStateWhole() const {
  if (state_ != kHeld) return false;
  uint32_t length = 0;
  std::memcpy(&length, buffer_, 4);
  if (length > kStateBytes - 4) return false;
  for (uint32_t at = 4 + length; at < kStateBytes; ++at)
    if (buffer_[at] != 0) return false;
  return true;
}

uint32_t SaveManager::StateChecksum() const {
  const uint32_t words = GetStateLength() / 4;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < words; ++i) {
    const uint8_t* p = buffer_ + 4 + 4 * i;
    sum += static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  return sum;
}

bool SaveManager::WriteState(File& file) {
  return state_ == kHeld && file.Write(kStateBytes, buffer_) == static_cast<int32_t>(kStateBytes);
}

bool SaveManager::ReadState(File& file) {
  state_ = kNothing;
  if (file.Read(kStateBytes, buffer_) != static_cast<int32_t>(kStateBytes)) return false;
  state_ = kHeld;
  return true;
}

// ---- profiles and slots ----

SPProfile* SaveManager::GetProfile(int32_t n) const {
  return n >= 1 && n <= kProfileCount ? profiles_[n - 1] : nullptr;
}

void SaveManager::NewProfile(int32_t n) {
  if (n < 1 || n > kProfileCount) return;
  delete profiles_[n - 1];
  profiles_[n - 1] = new SPProfile();
}

void SaveManager::ReleaseProfile(int32_t n) {
  if (n < 1 || n > kProfileCount) return;
  delete profiles_[n - 1];
  profiles_[n - 1] = nullptr;
}

void SaveManager::ReleaseProfiles() {
  for (int32_t n = 1; n <= kProfileCount; ++n) ReleaseProfile(n);
}

bool SaveManager::HasAnyProfile() const {
  for (const SPProfile* profile : profiles_)
    if (profile != nullptr) return true;
  return false;
}

SaveSlot* SaveManager::GetSlot(int32_t i) const {
  SPProfile* profile = GetCurrentProfile();
  return profile != nullptr ? profile->GetSlot(i) : nullptr;
}

int32_t SaveManager::FindUsedSlot(bool includeInvalid) const {
  const SPProfile* profile = GetCurrentProfile();
  return profile != nullptr ? profile->FindUsedSlot(includeInvalid) : -1;
}

int32_t SaveManager::FindLatestSlot() const {
  const SPProfile* profile = GetCurrentProfile();
  return profile != nullptr ? profile->FindLatestSlot() : -1;
}

int32_t SaveManager::FindFirstEmptySlot() const {
  const SPProfile* profile = GetCurrentProfile();
  return profile != nullptr ? profile->FindFirstEmptySlot() : 1;
}

bool SaveManager::IsSlotEmpty(int32_t i) const {
  if (i <= 0) return true;
  const SaveSlot* slot = GetSlot(i);
  return slot == nullptr || slot->IsEmpty();
}

void SaveManager::SetProfileName(const vrk::String& name) {
  std::memset(profileName_, 0, sizeof profileName_);
  std::memcpy(profileName_, name.CStr(), std::min<size_t>(name.Length(), sizeof profileName_ - 1));
}

// ---- the card ----

bool SaveManager::ListProfileFolders(MemoryUnitDevice* card, bool exact, int32_t (&numbers)[kProfileCount],
                                     int32_t& count) {
  count = 0;
  vrk::Array<vrk::WString> names(kFileCategory);
  if (!CardReady(card) || !card->GetDirectory(names)) return false;
  for (const vrk::WString& wide : names) {
    const int32_t n = ParseProfileFolderName(vrk::String(wide).CStr(), exact);
    if (n == 0) continue;
    bool seen = false;
    for (int32_t i = 0; i < count; ++i) seen = seen || numbers[i] == n;
    if (!seen && count < kProfileCount) numbers[count++] = n;
  }
  return true;
}

bool SaveManager::ProfileExists(MemoryUnitDevice* card, int32_t n) const {
  if (!CardReady(card) || n < 1 || n > kProfileCount) return false;
  vrk::Array<vrk::WString> names(kFileCategory);
  if (!card->GetDirectory(names)) return false;
  const vrk::WString wanted = Wide(ProfileFolderName(n));
  for (const vrk::WString& listed : names)
    if (listed.Equals(wanted.Chars(), wanted.Length())) return true;
  return false;
}

std::unique_ptr<SaveFolder> SaveManager::OpenProfileFolder(MemoryUnitDevice* card, const vrk::String& name,
                                                           vrk::String* why) {
  const auto lacks = [why](const char* what) {
    if (why != nullptr) *why = vrk::String(what);
    return nullptr;
  };
  // Only a folder the card lists: reading a profile never makes one.
  const int32_t n = ParseProfileFolderName(name.CStr());
  if (n == 0 || ProfileFolderName(n).Compare(name.CStr()) != 0 || !ProfileExists(card, n))
    return lacks("the card does not list its folder");
  std::unique_ptr<SaveFolder> folder(new CardSaveFolder(card->OpenVolume(Wide(name))));
  if (!folder->FileExists(SPProfile::kProfileFile)) return lacks("profile.dat is missing");
  for (int32_t i = 1; i <= SPProfile::kSlots; ++i) {
    if (folder->FileExists(SPProfile::SlotFileName(i).CStr())) continue;
    if (why != nullptr) why->Printf(64, "%s is missing", SPProfile::SlotFileName(i).CStr());
    return nullptr;
  }
  if (!IsProfileFolderComplete(*folder, why)) return nullptr;
  return folder;
}

bool SaveManager::HasRoomForNewProfile(MemoryUnitDevice* card) {
  int32_t numbers[kProfileCount];
  int32_t count = 0;
  if (!ListProfileFolders(card, false, numbers, count)) return false;
  return count == kProfileCount || HasEnoughSpace(card);
}

bool SaveManager::CanSaveCurrentProfile(MemoryUnitDevice* card) {
  if (!CardReady(card)) return false;
  return ProfileExists(card, currentProfile_ + 1) || HasEnoughSpace(card);
}

bool SaveManager::LoadProfile(MemoryUnitDevice* card, int32_t n, int32_t slotToLoad) {
  if (!CardReady(card) || n < 1 || n > kProfileCount) return false;
  const vrk::String name = ProfileFolderName(n);
  vrk::String why;
  std::unique_ptr<SaveFolder> folder = OpenProfileFolder(card, name, &why);
  NewProfile(n);
  SPProfile* profile = GetProfile(n);
  if (profile == nullptr) return false;
  if (folder) {
    // Files longer than the game writes are read as far as they go, and
    // said to be damaged: what lies past their end is lost to the game.
    for (int32_t i = 0; i <= SPProfile::kSlots; ++i) {
      const vrk::String file = i == 0 ? vrk::String(SPProfile::kProfileFile) : SPProfile::SlotFileName(i);
      const int32_t size = folder->GetFileSize(file.CStr());
      const int32_t expected = i == 0 ? SPProfile::kFileBytes : SaveSlot::kFileBytes;
      if (size > expected)
        vrk::ReportError("Saved games: profile %d on the card is damaged: %s is %d bytes, not %d; the rest is not read\n",
                         static_cast<int>(n), file.CStr(), static_cast<int>(size), static_cast<int>(expected));
    }
    CardDate created;
    const bool dated = folder->GetCreated(SPProfile::kProfileFile, created);
    if (File* file = folder->OpenFile(SPProfile::kProfileFile, false)) {
      if (dated) profile->date = created;
      const bool read = profile->Read(*file, *folder, slotToLoad);
      folder->CloseFile(file);
      if (read) {
        ReportDamage(n, *profile);
        if (slotToLoad >= 0) {
          currentSlot_ = slotToLoad;
          loadedProfile_ = n - 1;
          SetProfileName(profile->GetName());
        }
        return true;
      }
      why = FileSizeDamage(*folder, slotToLoad);
      if (why.IsEmpty()) why = vrk::String("profile.dat or the slot to load cannot be read whole");
    }
  }
  vrk::ReportError("Saved games: profile %d on the card is damaged: %s\n", static_cast<int>(n), why.CStr());
  profile->Reset(true);
  return true;
}

vrk::String SaveManager::FileSizeDamage(SaveFolder& folder, int32_t slotToLoad) {
  vrk::String why;
  const int32_t profileSize = folder.GetFileSize(SPProfile::kProfileFile);
  if (profileSize >= 0 && profileSize < SPProfile::kFileBytes) {
    why.Printf(96, "profile.dat is %d bytes, not %d", static_cast<int>(profileSize),
               static_cast<int>(SPProfile::kFileBytes));
    return why;
  }
  const int32_t slotSize = slotToLoad >= 1 ? folder.GetFileSize(SPProfile::SlotFileName(slotToLoad).CStr()) : -1;
  if (slotSize >= 0 && slotSize < SaveSlot::kFileBytes)
    why.Printf(96, "%s is %d bytes, not %d", SPProfile::SlotFileName(slotToLoad).CStr(), static_cast<int>(slotSize),
               static_cast<int>(SaveSlot::kFileBytes));
  return why;
}

void SaveManager::ReportDamage(int32_t n, const SPProfile& profile) {
  if (profile.version != SPProfile::kVersion) {
    vrk::ReportError("Saved games: profile %d on the card is damaged: profile.dat is of version %u, not %u\n",
                     static_cast<int>(n), static_cast<unsigned>(profile.version),
                     static_cast<unsigned>(SPProfile::kVersion));
  } else if (profile.NeedsSave()) {
    vrk::ReportError("Saved games: profile %d on the card is damaged: profile.dat's checksum does not match\n",
                     static_cast<int>(n));
  }
  for (int32_t i = 1; i <= SPProfile::kSlots; ++i) {
    const SaveSlot* slot = profile.GetSlot(i);
    if (slot == nullptr || !slot->IsInvalid()) continue;
    const char* what = slot->state != SaveSlot::kValid                ? "its state word is not that of a saved game"
                       : slot->checksum != slot->DescriptorChecksum() ? "its descriptor's checksum does not match"
                       : slot->damage != nullptr                        ? slot->damage
                                                                        : "its stamp does not match its game";
    vrk::ReportError("Saved games: profile %d on the card is damaged: %s: %s\n", static_cast<int>(n),
                     SPProfile::SlotFileName(i).CStr(), what);
  }
}

bool SaveManager::SaveProfile(MemoryUnitDevice* card, int32_t n, int32_t slot) {
  if (!CardReady(card) || n < 1 || n > kProfileCount) return false;
  const bool profileExisted = ProfileExists(card, n);
  if (!CanReadIconSource()) {
    vrk::ReportError("Saved games: the save icon \"%s\" cannot be read; nothing is saved\n", IconSourcePath().CStr());
    return false;
  }
  const vrk::String name = ProfileFolderName(n);
  vrk::RefPtr<FileVolume> volume = card->OpenVolume(Wide(name));
  if (volume.Get() == nullptr) return false;
  CardSaveFolder folder(volume);
  File* file = folder.OpenFile(SPProfile::kProfileFile, true);
  if (file == nullptr) return false;
  if (GetProfile(n) == nullptr) NewProfile(n);
  SPProfile* profile = GetProfile(n);
  if (profile == nullptr) {
    folder.CloseFile(file);
    return false;
  }
  profile->Reset(false);
  profile->CaptureOptions();
  if (profileName_[0] != 0) profile->SetName(profileName_);
  const bool written = profile->Write(*file, folder, slot, profileExisted);
  // profile.dat counts only once the card holds it whole.
  const bool profileWhole = folder.CloseFile(file);
  if (!written || !profileWhole || !WriteIconFiles(folder, n)) return false;
  CardDate created;
  if (folder.GetCreated(SPProfile::kProfileFile, created)) profile->date = created;
  expectedDate_ = CardDate();
  currentSlot_ = slot;
  return true;
}

// ---- PS2SaveManager ----

uint32_t PS2SaveManager::RequiredKilobytes(int32_t iconBytes) {
  const uint32_t icon = iconBytes > 0 ? (static_cast<uint32_t>(iconBytes) + 1023) / 1024 : 0;
  return icon + 3 * kSlotFileKilobytes + kFolderKilobytes;
}

PS2SaveManager::PS2SaveManager() {
  int32_t iconBytes = 0;
  FileVolume* volume = FileSystemBase::GetCurrentVolume();
  if (File* icon = volume != nullptr ? volume->OpenFile(IconSourcePath().CStr(), kOpenRead) : nullptr) {
    iconBytes = icon->GetSize();
    delete icon;
  }
  requiredKilobytes_ = RequiredKilobytes(iconBytes);
}

int32_t PS2SaveManager::FormatDate(vrk::String& out, const CardDate& date) const {
  const int day = date.day, month = date.month + 1, year = date.year;
  char text[17] = {};
  switch (sceScfGetDateNotation()) {
    case SCE_YYYYMMDD:
      std::snprintf(text, sizeof text, "%d/%d/%d", year, month, day);
      break;
    case SCE_MMDDYYYY:
      std::snprintf(text, sizeof text, "%d/%d/%d", month, day, year);
      break;
    case SCE_DDMMYYYY:
      std::snprintf(text, sizeof text, "%d/%d/%d", day, month, year);
      break;
    default:
      break;
  }
  out = vrk::String(text);
  return static_cast<int32_t>(out.Length());
}

int32_t PS2SaveManager::FormatTime(vrk::String& out, const CardDate& date) const {
  char text[17] = {};
  const uint32_t t = date.seconds;
  std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(t / 3600), static_cast<int>(t % 3600 / 60),
                static_cast<int>(t % 60));
  out = vrk::String(text);
  return static_cast<int32_t>(out.Length());
}

bool PS2SaveManager::IsProfileFolderComplete(SaveFolder& folder, vrk::String* why) {
  const auto damaged = [why](const char* what) {
    if (why != nullptr) *why = vrk::String(what);
    return false;
  };
  if (folder.GetFileSize("icon.icn") <= 0) return damaged("icon.icn is missing or empty");
  if (folder.GetFileSize("icon.sys") != kIconSysBytes) return damaged("icon.sys is not 964 bytes");
  // The console's browser reads icon.sys by its magic and shows its title
  // up to its end: one without either is damaged as much as one cut short.
  File* file = folder.OpenFile("icon.sys", false);
  if (file == nullptr) return damaged("icon.sys cannot be read");
  uint8_t bytes[kIconSysBytes];
  const bool read = file->Read(kIconSysBytes, bytes) == kIconSysBytes;
  folder.CloseFile(file);
  if (!read) return damaged("icon.sys cannot be read");
  if (std::memcmp(bytes, "PS2D", 4) != 0) return damaged("icon.sys lacks its magic");
  if (std::memchr(bytes + kIconTitleOffset, 0, kIconTitleBytes) == nullptr) return damaged("icon.sys's title has no end");
  return true;
}

bool PS2SaveManager::HasEnoughSpace(MemoryUnitDevice* card) {
  return card != nullptr && (static_cast<uint32_t>(card->GetFreeBytes()) >> 10) >= requiredKilobytes_;
}

bool PS2SaveManager::CanReadIconSource() {
  vrk::MemoryBuffer icon;
  return ReadIconSource(icon);
}

bool PS2SaveManager::WriteIconFiles(SaveFolder& folder, int32_t n) {
  vrk::MemoryBuffer icon;
  if (!ReadIconSource(icon)) return false;
  if (!WriteWholeFile(folder, "icon.icn", icon.Data(), static_cast<int32_t>(icon.GetSize()))) return false;
  const vrk::String game = LookupSaveText("ps2icon_game_title");
  const vrk::String prefix = LookupSaveText("ps2icon_profile_number_prefix");
  char title[96];
  std::snprintf(title, sizeof title, "%s %s %d", game.CStr(), prefix.CStr(), static_cast<int>(n));
  // The title's second line begins with the profile's part.
  const uint32_t secondLine = game.Length() + 1;
  uint8_t sys[kIconSysBytes];
  BuildIconSys(sys, vrk::String(title), static_cast<uint16_t>(secondLine < 67 ? secondLine : 0));
  return WriteWholeFile(folder, "icon.sys", sys, kIconSysBytes);
}

// ---- the card-change notice ----

void OnMemoryCardChanged(int32_t port) {
  UIEventRegistry* registry = UIEventRegistry::Get();
  const int32_t savePort = registry != nullptr ? registry->savePort : 0;
  if (port != savePort) return;
  if (SaveManager* saves = SaveManager::Get()) saves->SetProfilesCurrent(false);
  if (registry != nullptr) registry->flag = 1;
}

void StoreOptionsInCurrentProfile() {
  SaveManager* saves = SaveManager::Get();
  SPProfile* profile = saves != nullptr ? saves->GetCurrentProfile() : nullptr;
  if (profile == nullptr) return;
  profile->CaptureOptions();
  vrk::GetDebugStream().Printf("options stored in profile %d\n", saves->GetCurrentProfileIndex() + 1);
}

}  // namespace sp
