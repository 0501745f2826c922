#include "world/creatures/CreatureItems.h"

#include "foundation/Alloc.h"

namespace vrk {

CreatureItem::CreatureItem(int32_t id, const Vector4& position1, const Color& color1, int32_t mode,
                           const Vector4& position2, const Color& color2, bool flag, float width, float value,
                           int32_t count)
    : id_(id),
      position1_(position1),
      color1_(color1),
      mode_(mode),
      position2_(position2),
      color2_(color2),
      flag_(flag),
      width_(width),
      value_(value),
      count_(static_cast<uint32_t>(count) > static_cast<uint32_t>(kMaxCount) ? kMaxCount : count) {}

void* CreatureItem::operator new(size_t size) noexcept {
  Alloc::EnsureInit();
  return Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(size), kMemCreature);
}

void CreatureItem::operator delete(void* p) noexcept {
  if (p) Alloc::s_defAllocator->Free(p);
}

CreatureItemChain::~CreatureItemChain() {
  while (CreatureItem* item = head_.get()) {
    head_ = item->next_;
    delete item;
  }
}

CreatureItem* CreatureItemChain::Find(int32_t id) const {
  for (CreatureItem* item = head_.get(); item; item = item->next_.get()) {
    if (item->id_ == id) return item;
  }
  return nullptr;
}

int32_t CreatureItemChain::GetCount() const {
  int32_t n = 0;
  for (CreatureItem* item = head_.get(); item; item = item->next_.get()) ++n;
  return n;
}

void CreatureItemChain::Append(CreatureItemChain* chain, CreatureItem* item) {
  if (chain == nullptr || item == nullptr) return;
  item->next_ = nullptr;
  console::Ptr32<CreatureItem>* link = &chain->head_;
  while (link->get()) link = &link->get()->next_;
  *link = item;
}

void CreatureItemChain::Remove(Creature* creature, int32_t id) {
  CreatureItemChain* chain = Of(creature, false);
  if (chain == nullptr) return;
  for (console::Ptr32<CreatureItem>* link = &chain->head_; link->get(); link = &link->get()->next_) {
    CreatureItem* item = link->get();
    if (item->id_ != id) continue;
    *link = item->next_;
    delete item;
    return;
  }
}

CreatureItemChain* CreatureItemChain::Of(Creature* creature, bool create) {
  if (creature == nullptr) return nullptr;
  auto* chain = static_cast<CreatureItemChain*>(creature->GetComponent(kComponentItemChain));
  if (chain == nullptr && create) {
    chain = new CreatureItemChain;
    if (chain) creature->SetComponent(kComponentItemChain, chain);
  }
  return chain;
}

}  // namespace vrk
