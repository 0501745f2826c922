#include "sp/save/SaveManager.h"

#include <cstring>

#include "foundation/DebugOutput.h"
#include "sp/flow/GameFlowManager.h"
#include "ui/UIEventRegistry.h"
#include "world/creatures/StateStream.h"

namespace sp {

SaveManager* SaveManager::s_instance = nullptr;

void SaveManager::Create() {
  if (s_instance == nullptr) s_instance = new SaveManager();
}

void SaveManager::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

SaveManager::SaveManager() = default;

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

uint32_t SaveManager::StateChecksum() const {
  const uint32_t words = GetStateLength() / 4;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t word = 0;
    std::memcpy(&word, buffer_ + 4 + 4 * i, 4);
    sum += word;
  }
  return sum;
}

void SaveManager::NoteProfileRead(int32_t index, bool read) {
  if (index >= 0 && index < kProfileCount) profileRead_[index] = read;
}

bool SaveManager::IsSlotEmpty(int32_t slot) const {
  if (slot <= 0 || slot > kSlotCount || !HasCurrentProfile()) return true;
  return !slotHeld_[slot - 1];
}

void SaveManager::NoteSlotHeld(int32_t slot, bool held) {
  if (slot >= 1 && slot <= kSlotCount) slotHeld_[slot - 1] = held;
}

void OnMemoryCardChanged(int32_t port) {
  // campaign mounts the card of one port; its save flows use that port.
  if (port != 0) return;
  if (SaveManager* saves = SaveManager::Get()) saves->SetProfilesCurrent(false);
  if (UIEventRegistry* registry = UIEventRegistry::Get()) registry->flag = 1;
}

}  // namespace sp
