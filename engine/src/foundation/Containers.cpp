#include "foundation/Containers.h"

#include "foundation/Alloc.h"
#include "foundation/DebugOutput.h"

namespace vrk {

namespace container_detail {

namespace {
Allocator* AllocatorFor(Allocator* pool, size_t bytes) {
  return pool ? pool : Alloc::GetFixed(static_cast<uint32_t>(bytes));
}
}  // namespace

void* Allocate(Allocator* pool, size_t bytes, const MemCategory& category) {
  Alloc::EnsureInit();
  if (bytes > UINT32_MAX) throw std::bad_alloc();
  if (Alloc::s_contAllocFile != nullptr) {
    Alloc::s_allocFile = Alloc::s_contAllocFile;
    Alloc::s_allocLine = Alloc::s_contAllocLine;
  }
  void* p = AllocatorFor(pool, bytes)->Alloc(static_cast<uint32_t>(bytes), category);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Free(Allocator* pool, void* p, size_t bytes) {
  if (p) AllocatorFor(pool, bytes)->Free(p);
}

void ReportInlineArrayFull() { ReportError("InlineArray: all %d elements are taken\n", 4); }

}  // namespace container_detail

// --- SymbolArray -------------------------------------------------------------

namespace {
constexpr MemCategory kSymbolCategory = kMemSymbol;

int32_t* CountWord(Symbol* first) { return reinterpret_cast<int32_t*>(first) - 1; }
}  // namespace

SymbolArray::~SymbolArray() { Free(); }

bool SymbolArray::Allocate(int n) {
  Free();
  if (n <= 0) return true;
  const uint64_t bytes = sizeof(int32_t) + uint64_t{sizeof(Symbol)} * static_cast<uint64_t>(n);
  if (bytes > UINT32_MAX) {
    ReportError("SymbolArray: cannot hold %d symbols\n", n);
    return false;
  }
  Alloc::EnsureInit();
  auto* block = static_cast<int32_t*>(Alloc::s_defAllocator->Alloc(static_cast<uint32_t>(bytes), kSymbolCategory));
  if (block == nullptr) return false;
  block[0] = n;
  Symbol* first = reinterpret_cast<Symbol*>(block + 1);
  for (int i = 0; i < n; ++i) ::new (static_cast<void*>(first + i)) Symbol();
  symbols_ = first;
  return true;
}

void SymbolArray::Free() {
  Symbol* first = symbols_.get();
  if (first == nullptr) return;
  symbols_ = nullptr;
  const int n = *CountWord(first);
  for (int i = 0; i < n; ++i) first[i].~Symbol();
  Alloc::s_defAllocator->Free(CountWord(first));
}

int SymbolArray::GetCount() const {
  Symbol* first = symbols_.get();
  return first ? *CountWord(first) : 0;
}

// --- PtrSList ------------------------------------------------------------------

namespace {
constexpr MemCategory kNodeCategory = kMemGame;

Allocator* NodePool() {
  static Allocator* pool = Alloc::GetFixed(sizeof(PtrSList::Node));
  return pool;
}
}  // namespace

PtrSList::Node* PtrSList::PushFront(void* value) {
  Node* old = head_.get();
  auto* node = static_cast<Node*>(NodePool()->Alloc(sizeof(Node), kNodeCategory));
  if (node == nullptr) {
    ReportError("PtrSList: no node left for a new member\n");
    return old;
  }
  node->next = old;
  node->value = value;
  head_ = node;
  return old;
}

void PtrSList::Remove(const void* value) {
  console::Ptr32<Node>* link = &head_;
  while (Node* node = link->get()) {
    if (node->value.get() == value) {
      *link = node->next;
      NodePool()->Free(node);
    } else {
      link = &node->next;
    }
  }
}

void PtrSList::Clear() {
  Node* node = head_.get();
  head_ = nullptr;
  while (node != nullptr) {
    Node* next = node->next.get();
    NodePool()->Free(node);
    node = next;
  }
}

bool PtrSList::Contains(const void* value) const {
  for (Node* node = head_.get(); node != nullptr; node = node->next.get())
    if (node->value.get() == value) return true;
  return false;
}

}  // namespace vrk
