#include "platform/PS2MUConnection.h"

namespace {

PS2MUConnection* g_connection = nullptr;

// Results of the card information call.
constexpr int32_t kSameCard = 0;
constexpr int32_t kOtherCard = -1;
constexpr int32_t kUnformattedCard = -2;

MemoryCardDevice* NewCard(int32_t port, int32_t state, int32_t freeKilobytes) {
  return new (kFileCategory) MemoryCardDevice(port, state, freeKilobytes);
}

}  // namespace

bool PS2MUConnection::IsBusy() {
  const McOperationQueue* queue = GetMcOperationQueue();
  return queue != nullptr && !queue->IsEmpty();
}

bool PS2MUConnection::CheckCard(int32_t port) {
  if (check_) return false;
  check_ = McGetInfo::Create(port, 0, &type_, &freeKilobytes_, &format_);
  return true;
}

bool PS2MUConnection::IsCheckDone() {
  if (McOperationQueue* queue = GetMcOperationQueue()) queue->Step();
  return check_ && !check_->IsPending();
}

bool PS2MUConnection::UpdateCard(int32_t port, vrk::RefPtr<MemoryCardDevice>& card, CardCallback inserted,
                                 CardCallback removed) {
  if (!check_ || check_->IsPending()) return false;
  const int32_t result = check_->GetResult();
  check_.Reset();
  const int32_t previous = card ? card->GetState() : MemoryUnitDevice::kNoCard;
  // The card reports its free space; a negative count is no space.
  const int32_t freeKilobytes = freeKilobytes_ < 0 ? 0 : freeKilobytes_;

  switch (result) {
    case kSameCard:
      if (card) card->SetFreeKilobytes(freeKilobytes);
      return false;
    case kOtherCard:
      if (card) card->SetState(MemoryUnitDevice::kUnformatted);
      if (removed != nullptr && previous != MemoryUnitDevice::kNoCard) removed(port);
      if (type_ == kMemoryCardType) {
        card = NewCard(port, MemoryUnitDevice::kReady, freeKilobytes);
        if (inserted != nullptr) inserted(port);
        return true;
      }
      card = NewCard(port, MemoryUnitDevice::kNoCard, 0);
      return false;
    case kUnformattedCard:
      if (card)
        card->SetState(MemoryUnitDevice::kUnformatted);
      else
        card = NewCard(port, MemoryUnitDevice::kUnformatted, 0);
      if (previous == MemoryUnitDevice::kUnformatted) return false;
      if (inserted != nullptr) inserted(port);
      return true;
    default:
      if (card && card->GetState() != MemoryUnitDevice::kReady)
        card->SetState(MemoryUnitDevice::kNoCard);
      else
        card = NewCard(port, MemoryUnitDevice::kNoCard, 0);
      if (previous == MemoryUnitDevice::kNoCard) return false;
      if (removed != nullptr) removed(port);
      return true;
  }
}

PS2MUConnection::~PS2MUConnection() {
  if (McOperationQueue* queue = GetMcOperationQueue()) {
    while (!queue->IsEmpty()) {
      queue->Step();
      FileSpin();
    }
  }
  check_.Reset();
}

PS2MUConnection* GetPS2MUConnection() { return g_connection; }

bool StartMemoryCards(int32_t portCount) {
  if (portCount <= 0 || !LoadMemoryCardModules()) return false;
  if (g_connection == nullptr) g_connection = new PS2MUConnection();
  if (g_connection == nullptr) {
    UnloadMemoryCardModules();
    return false;
  }
  return true;
}

void StopMemoryCards() {
  delete g_connection;
  g_connection = nullptr;
  UnloadMemoryCardModules();
}
