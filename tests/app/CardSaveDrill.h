// What the save drills share (the tests in this folder and the save-loop
// program they kill): numbered saves whose bytes say which save they are,
// and one save through the engine's card devices as a game makes it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/WString.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"
#include "platform/MemoryCardFile.h"

namespace card_save_drill {

// The save folder name, the volume and the file of every drill save.
inline constexpr const char* kSaveFolder = "SAVE";
inline constexpr const char* kVolume = "P1";
inline constexpr const char* kFile = "GAME";

// The bytes of save g: its number and size, then a pattern of g. Sizes
// vary from 2 to 20 KB, so shorter saves follow longer ones.
inline std::vector<uint8_t> Generation(uint32_t g) {
  const uint32_t size = 2000 + (g % 7) * 3000;
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(g * 131 + i * 7);
  for (int b = 0; b < 4; ++b) {
    bytes[b] = static_cast<uint8_t>(g >> (8 * b));
    bytes[4 + b] = static_cast<uint8_t>(size >> (8 * b));
  }
  return bytes;
}

// The save whose bytes these are, whole; -1 when they are none.
inline int64_t WholeGeneration(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return -1;
  uint32_t g = 0;
  for (int b = 3; b >= 0; --b) g = (g << 8) | bytes[b];
  return Generation(g) == bytes ? static_cast<int64_t>(g) : -1;
}

// What a save answers when port 0 has no usable card, or its volume or file
// cannot be opened; and when a write moved less than asked without an error.
inline constexpr int32_t kNotStarted = -100;
inline constexpr int32_t kShortWrite = -101;

// Save g, on the EE: the volume of port 0's card (made when missing), its
// file written in pieces and closed. 0 when the card reported the save done;
// otherwise the card's error or kNotStarted.
inline int32_t Save(uint32_t g) {
  FileSystem* fs = GetFileSystem();
  MemoryCardDevice* card = fs ? fs->GetCardDevice(0) : nullptr;
  if (card == nullptr || card->GetState() != MemoryUnitDevice::kReady) return kNotStarted;
  vrk::RefPtr<FileVolume> volume = card->OpenVolume(vrk::WString(kVolume, static_cast<int>(std::strlen(kVolume))));
  if (!volume) return kNotStarted;
  MemoryCardSyncFile* file =
      static_cast<MemoryCardVolume*>(volume.Get())->GetCardDevice()->OpenCardFile(kFile, kOpenWrite);
  if (file == nullptr) return kNotStarted;
  const std::vector<uint8_t> bytes = Generation(g);
  bool whole = true;
  for (size_t at = 0; at < bytes.size() && whole; at += 4096) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(4096, bytes.size() - at));
    whole = file->Write(n, bytes.data() + at) == n;
  }
  int32_t result = file->Close();
  delete file;
  if (result == 0 && !whole) result = kShortWrite;
  return result;
}

}  // namespace card_save_drill
