#include "foundation/ResourceInput.h"

#include <algorithm>
#include <bit>
#include <new>

#include "foundation/Alloc.h"
#include "foundation/String.h"
#include "foundation/SymbolTable.h"

namespace vrk {
namespace {

constexpr MemCategory kCategoryVrkSys = kMemVrkSys;

// The table an input refers to until one is set. It holds nothing and is
// never destroyed, so inputs that outlive static destruction stay valid.
SymbolTable* EmptyTable() {
  alignas(SymbolTable) static unsigned char storage[sizeof(SymbolTable)];
  static SymbolTable* table = new (storage) SymbolTable();
  return table;
}

uint32_t LoadU16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t LoadU32(const uint8_t* p) {
  return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

}  // namespace

// ---- tags and chunk headers ----

ChunkTag::ChunkTag(const char* s) {
  for (int i = 0; i < 8 && s != nullptr && s[i] != 0; ++i) text[i] = s[i];
}

bool ChunkHeader::Read(ResourceInput& input) {
  input.Align(4);
  uint8_t bytes[kSize] = {};
  uint32_t got = input.Read(bytes, kSize);
  if (got >= 8) std::memcpy(tag.text, bytes, 8);
  if (got >= 12) size = LoadU32(bytes + 8);
  if (got >= 16) version = LoadU32(bytes + 12);
  return got == kSize;
}

// ---- memory buffers ----

MemoryBuffer::Block* MemoryBuffer::NewBlock(uint32_t capacity, uint32_t alignment) {
  Alloc::EnsureInit();
  HeapAllocator* heap = Alloc::s_systemHeap;
  if (alignment == 0) alignment = heap->GetAlignment();
  if ((alignment & (alignment - 1)) != 0) alignment = std::bit_ceil(alignment);
  const uint32_t header = std::max<uint32_t>(alignment, sizeof(Block));
  if (uint64_t{header} + capacity > UINT32_MAX) return nullptr;
  void* p = heap->AllocAligned(header, header + capacity);
  if (p == nullptr) return nullptr;
  Block* b = static_cast<Block*>(p);
  b->alignment = alignment;
  b->capacity = capacity;
  b->refs = 1;
  b->data = static_cast<uint8_t*>(p) + header;
  return b;
}

void MemoryBuffer::ReleaseBlock(Block* b) {
  if (b != nullptr && --b->refs == 0) Alloc::s_systemHeap->Free(b);
}

MemoryBuffer::MemoryBuffer(uint32_t capacity, uint32_t alignment, MemCategory) {
  if (Block* b = NewBlock(capacity, alignment)) {
    block_ = b;
    size_ = capacity;
  }
}

MemoryBuffer::MemoryBuffer(const MemoryBuffer& other)
    : block_(other.block_), size_(other.size_), offset_(other.offset_) {
  if (block_) ++block_->refs;
}

MemoryBuffer::MemoryBuffer(MemoryBuffer&& other) noexcept
    : block_(other.block_), size_(other.size_), offset_(other.offset_) {
  other.block_ = nullptr;
  other.size_ = 0;
  other.offset_ = 0;
}

MemoryBuffer& MemoryBuffer::operator=(const MemoryBuffer& other) {
  if (other.block_) ++other.block_->refs;  // first, in case both share the block
  ReleaseBlock(block_);
  block_ = other.block_;
  size_ = other.size_;
  offset_ = other.offset_;
  return *this;
}

MemoryBuffer& MemoryBuffer::operator=(MemoryBuffer&& other) noexcept {
  if (this != &other) {
    ReleaseBlock(block_);
    block_ = other.block_;
    size_ = other.size_;
    offset_ = other.offset_;
    other.block_ = nullptr;
    other.size_ = 0;
    other.offset_ = 0;
  }
  return *this;
}

MemoryBuffer::~MemoryBuffer() { ReleaseBlock(block_); }

uint8_t* MemoryBuffer::Data() const { return block_ ? block_->data.get() + offset_ : nullptr; }
uint32_t MemoryBuffer::GetCapacity() const { return block_ ? block_->capacity : 0; }
uint32_t MemoryBuffer::GetAlignment() const { return block_ ? block_->alignment : 0; }
int32_t MemoryBuffer::GetRefCount() const { return block_ ? block_->refs : 0; }

MemoryBuffer MemoryBuffer::View(uint32_t at, uint32_t n) const {
  MemoryBuffer v(*this);
  at = std::min(at, size_);
  v.offset_ = offset_ + at;
  v.size_ = std::min(n, size_ - at);
  return v;
}

bool MemoryBuffer::Resize(uint32_t n) {
  if (uint64_t{offset_} + n <= GetCapacity()) {
    size_ = n;
    return true;
  }
  return Reallocate(n);
}

bool MemoryBuffer::Reserve(uint32_t n) {
  const uint32_t capacity = GetCapacity();
  const bool shared = GetRefCount() > 1;
  if (!shared && uint64_t{offset_} + n <= capacity) {
    size_ = std::max(size_, n);
    return true;
  }
  uint64_t grown;
  if (shared) {
    grown = std::max(n, size_);
  } else {
    grown = n <= 0x40000u ? uint64_t{capacity} * 2 : uint64_t{capacity} + 0x20000u;
    grown = std::max<uint64_t>(grown, n);
  }
  const uint32_t oldSize = size_;
  if (grown > UINT32_MAX || !Reallocate(static_cast<uint32_t>(grown))) return false;
  size_ = std::max(oldSize, n);
  return true;
}

bool MemoryBuffer::Reallocate(uint32_t capacity) {
  Block* fresh = NewBlock(capacity, GetAlignment());
  if (fresh == nullptr) return false;
  const uint32_t keep = std::min(size_, capacity);
  if (keep > 0) std::memcpy(fresh->data.get(), Data(), keep);
  ReleaseBlock(block_);
  block_ = fresh;
  size_ = capacity;
  offset_ = 0;
  return true;
}

// ---- the reader ----

ResourceInput::ResourceInput(uint32_t total)
    : remaining_(total), limits_(kCategoryVrkSys), symbols_(EmptyTable()) {}

ResourceInput::~ResourceInput() { DropOwnedTable(); }

void ResourceInput::DropOwnedTable() {
  if (ownsTable_) delete symbols_;
  ownsTable_ = 0;
  symbols_ = EmptyTable();
}

void ResourceInput::SetSymbolTable(SymbolTable* table) { SetSymbolTable(table, false); }

void ResourceInput::SetSymbolTable(SymbolTable* table, bool owned) {
  if (ownsTable_ && symbols_ == table) {
    ownsTable_ = owned ? 1 : 0;  // the same table again: only ownership changes
    return;
  }
  DropOwnedTable();
  if (table != nullptr) {
    symbols_ = table;
    ownsTable_ = owned ? 1 : 0;
  }
}

// n = bytes from the cursor to the new limit.
void ResourceInput::SetLimit(uint32_t n) {
  const uint8_t* blockEnd = blockStart_ + blockLength_;
  const uint32_t inBlock = static_cast<uint32_t>(blockEnd - cursor_);
  if (n > inBlock) {
    windowEnd_ = blockEnd;
    remaining_ = n - inBlock;
  } else {
    windowEnd_ = cursor_ + n;
    remaining_ = 0;
  }
}

void ResourceInput::ReleaseBlock() {
  if (blockStart_ == nullptr) return;
  const uint32_t used = static_cast<uint32_t>(cursor_ - blockStart_);
  Consume(used);
  streamOffset_ += static_cast<int32_t>(used);
  remaining_ += static_cast<uint32_t>(windowEnd_ - cursor_);
  blockStart_ = cursor_ = windowEnd_ = nullptr;
  blockLength_ = 0;
}

// Only with the cursor at the window's end and bytes beyond it, which puts
// the window's end at the block's end.
bool ResourceInput::NextBlock() {
  if (blockLength_ > 0) Consume(static_cast<uint32_t>(blockLength_));
  streamOffset_ += blockLength_;
  const uint8_t* start = nullptr;
  const int32_t length = GetBlock(start);
  if (length <= 0 || start == nullptr) {
    // The source has nothing more: the limit stays, reads come up short.
    blockStart_ = cursor_ = windowEnd_ = nullptr;
    blockLength_ = 0;
    return false;
  }
  blockStart_ = cursor_ = start;
  blockLength_ = length;
  SetLimit(remaining_);
  return true;
}

uint32_t ResourceInput::GetAvailable() {
  const uint32_t inWindow = static_cast<uint32_t>(windowEnd_ - cursor_);
  if (remaining_ == 0) return inWindow;
  const int64_t fromCursor = int64_t{GetSourceAvailable()} - (cursor_ - blockStart_);
  const uint64_t inLimit = uint64_t{inWindow} + remaining_;
  return static_cast<uint32_t>(std::clamp<int64_t>(fromCursor, 0, static_cast<int64_t>(inLimit)));
}

int32_t ResourceInput::GetLimitDepth() const { return limits_.GetCount(); }

void ResourceInput::PushLimit(uint32_t n) {
  const uint32_t left = GetLimitRemaining();
  if (n > left) n = left;
  limits_.Add(left - n);
  SetLimit(n);
}

void ResourceInput::BeginChunk(const ChunkHeader& header) { PushLimit(header.GetBodySize()); }

bool ResourceInput::ReadAndBeginChunk(ChunkHeader* header) {
  ChunkHeader h;
  const bool whole = h.Read(*this);
  BeginChunk(h);
  if (header != nullptr) *header = h;
  return whole;
}

void ResourceInput::EndChunk() {
  if (limits_.IsEmpty()) return;
  Skip(GetLimitRemaining());
  const uint32_t enclosing = limits_.Back();
  limits_.PopBack();
  SetLimit(enclosing);
}

uint32_t ResourceInput::Skip(uint32_t n) {
  if (n <= static_cast<uint32_t>(windowEnd_ - cursor_)) {
    cursor_ += n;
    return n;
  }
  ReleaseBlock();
  const uint32_t k = std::min(n, remaining_);
  if (k > 0) Consume(k);
  streamOffset_ += static_cast<int32_t>(k);
  remaining_ -= k;
  return k;
}

void ResourceInput::Align(uint32_t n) {
  if (n <= 1) return;
  const uint32_t pad = (0u - GetPosition()) & (n - 1);
  if (pad != 0) Skip(pad);
}

uint32_t ResourceInput::Read(void* destination, uint32_t n) {
  if (n == 0) return 0;
  uint8_t* out = static_cast<uint8_t*>(destination);
  uint32_t inWindow = static_cast<uint32_t>(windowEnd_ - cursor_);
  if (n <= inWindow) {
    std::memcpy(out, cursor_, n);
    cursor_ += n;
    return n;
  }
  n = static_cast<uint32_t>(std::min<uint64_t>(n, uint64_t{inWindow} + remaining_));
  uint32_t done = 0;
  while (done < n) {
    if (cursor_ == windowEnd_) {
      if (remaining_ == 0 || !NextBlock()) break;
      continue;
    }
    inWindow = static_cast<uint32_t>(windowEnd_ - cursor_);
    const uint32_t step = std::min(n - done, inWindow);
    std::memcpy(out + done, cursor_, step);
    cursor_ += step;
    done += step;
  }
  return done;
}

const uint8_t* ResourceInput::FastPlace(uint32_t size) const {
  const uint32_t pad = (0u - GetPosition()) & (size - 1);
  if (static_cast<uint32_t>(windowEnd_ - cursor_) < pad + size) return nullptr;
  return cursor_ + pad;
}

void ResourceInput::ReadSlow(void* value, uint32_t size) {
  Align(size);
  Read(value, size);
}

uint8_t ResourceInput::ReadU8() {
  if (cursor_ != windowEnd_) return *cursor_++;
  uint8_t v = 0;
  Read(&v, 1);
  return v;
}

uint16_t ResourceInput::ReadU16() {
  uint8_t bytes[2] = {};
  if (const uint8_t* p = FastPlace(2)) {
    cursor_ = p + 2;
    return static_cast<uint16_t>(LoadU16(p));
  }
  ReadSlow(bytes, 2);
  return static_cast<uint16_t>(LoadU16(bytes));
}

int32_t ResourceInput::ReadI32() {
  uint8_t bytes[4] = {};
  if (const uint8_t* p = FastPlace(4)) {
    cursor_ = p + 4;
    return static_cast<int32_t>(LoadU32(p));
  }
  ReadSlow(bytes, 4);
  return static_cast<int32_t>(LoadU32(bytes));
}

float ResourceInput::ReadFloat() { return AsFloat(static_cast<uint32_t>(ReadI32())); }

void ResourceInput::ReadVector3(float* xyz) {
  for (int i = 0; i < 3; ++i) xyz[i] = ReadFloat();
}

void ResourceInput::ReadVector3(Vector3& v) {
  v.x = ReadFloat();
  v.y = ReadFloat();
  v.z = ReadFloat();
}

void ResourceInput::ReadVector4(Vector4& v) {
  v.x = ReadFloat();
  v.y = ReadFloat();
  v.z = ReadFloat();
  v.w = ReadFloat();
}

void ResourceInput::ReadVector3Pair(Vector3* pair) {
  ReadVector3(pair[0]);
  ReadVector3(pair[1]);
}

void ResourceInput::ReadUntil(String& out, char terminator) {
  String text;
  for (;;) {
    if (cursor_ == windowEnd_ && (remaining_ == 0 || !NextBlock())) break;
    const uint32_t inWindow = static_cast<uint32_t>(windowEnd_ - cursor_);
    const void* hit = std::memchr(cursor_, static_cast<unsigned char>(terminator), inWindow);
    const uint32_t n = hit ? static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - cursor_) : inWindow;
    if (n > 0) text.Append(reinterpret_cast<const char*>(cursor_), n);
    cursor_ += n;
    if (hit != nullptr) {
      ++cursor_;  // the terminator is consumed, not stored
      break;
    }
  }
  out = text;
}

const Symbol& ResourceInput::ReadSymbolRaw() { return symbols_->GetAt(static_cast<int>(ReadU16())); }

void ResourceInput::ReadSymbol(Symbol& out) { out = ReadSymbolRaw(); }

// ---- memory input ----

MemoryInputStream::MemoryInputStream(const void* data, uint32_t count)
    : ResourceInput(count), copy_(count, 0, kCategoryVrkSys) {
  if (!copy_.HasBlock()) {
    ForgetRemaining();
    return;
  }
  if (count == 0) return;
  if (data != nullptr) {
    std::memcpy(copy_.Data(), data, count);
  } else {
    std::memset(copy_.Data(), 0, count);
  }
}

MemoryInputStream::~MemoryInputStream() = default;

uint32_t MemoryInputStream::Left() const { return copy_.GetSize() - static_cast<uint32_t>(readOffset_); }

int32_t MemoryInputStream::GetBlock(const uint8_t*& start) {
  const uint32_t left = Left();
  if (left == 0) return 0;
  start = copy_.Data() + readOffset_;
  return static_cast<int32_t>(std::min<uint32_t>(left, INT32_MAX));
}

void MemoryInputStream::Consume(uint32_t n) { readOffset_ += static_cast<int32_t>(std::min(n, Left())); }

MemoryBuffer MemoryInputStream::ReadBuffer(uint32_t n) {
  n = std::min(n, Left());
  MemoryBuffer view = copy_.View(static_cast<uint32_t>(readOffset_), n);
  readOffset_ += static_cast<int32_t>(n);
  return view;
}

int32_t MemoryInputStream::GetSourceAvailable() { return static_cast<int32_t>(Left()); }

}  // namespace vrk
