// Resource input: the binary reader every chunk and resource reader reads
// through. A ResourceInput keeps a window onto the bytes of a source, a stack
// of nested limits (one per chunk being read) and the symbol table that the
// 16-bit symbol indexes of the data refer to.
//
// Typed reads are little-endian and aligned to their own size relative to the
// start of the stream. The data is untrusted: no read passes the current
// limit, a nested limit never reaches past its parent, and a read that runs
// into the limit (or into the end of the source) is cut short rather than
// failing; callers compare counts and sizes themselves.
//
// Sources hand out contiguous blocks whose address has the same remainder
// modulo 16 as their stream offset, so aligning an address in the block is
// aligning the stream position.
#pragma once
#include <cstdint>
#include <cstring>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"

namespace vrk {

class ResourceInput;
class String;
class SymbolTable;

// An 8-character tag: text padded with NUL bytes (a tag of exactly eight
// characters has no terminator). Tags compare as one 64-bit word.
struct ChunkTag {
  char text[8] = {};

  ChunkTag() = default;
  // The first eight characters of s, NUL-padded.
  explicit ChunkTag(const char* s);

  uint64_t Word() const {
    uint64_t w;
    std::memcpy(&w, text, 8);
    return w;
  }
  bool operator==(const ChunkTag& o) const { return Word() == o.Word(); }
  bool operator!=(const ChunkTag& o) const { return Word() != o.Word(); }
};
static_assert(sizeof(ChunkTag) == 8, "a tag is eight bytes");

// The 16-byte header in front of every chunk: tag, size of the chunk with
// its header, version.
struct ChunkHeader {
  static constexpr uint32_t kSize = 16;

  ChunkTag tag;
  uint32_t size = 0;
  uint32_t version = 0;

  // Aligns the input to 4 and reads the header. False when the 16 bytes were
  // not all there (the fields not read are left as they were).
  bool Read(ResourceInput& input);
  // The bytes after the header: size - 16, or 0 for a size below 16.
  uint32_t GetBodySize() const { return size > kSize ? size - kSize : 0; }
  // Byte-wise order of the first eight characters, stopping at a NUL.
  static bool TagLess(const ChunkTag& a, const ChunkTag& b) {
    return std::strncmp(a.text, b.text, 8) < 0;
  }
};
static_assert(sizeof(ChunkHeader) == 16, "chunk headers are 16 bytes");

// A view onto a reference-counted block of the system heap. Copies share the
// block; the block is freed when its last view goes.
class MemoryBuffer {
 public:
  MemoryBuffer() = default;  // no block, size 0
  // A new block of capacity bytes; alignment 0 takes the system heap's. When
  // the heap refuses, the buffer has no block and size 0.
  MemoryBuffer(uint32_t capacity, uint32_t alignment, MemCategory category);
  MemoryBuffer(const MemoryBuffer& other);
  MemoryBuffer(MemoryBuffer&& other) noexcept;
  MemoryBuffer& operator=(const MemoryBuffer& other);
  MemoryBuffer& operator=(MemoryBuffer&& other) noexcept;
  ~MemoryBuffer();

  bool HasBlock() const { return static_cast<bool>(block_); }
  // The first byte of the view (null without a block).
  uint8_t* Data() const;
  uint32_t GetSize() const { return size_; }
  uint32_t GetOffset() const { return offset_; }
  uint32_t GetCapacity() const;  // of the block's data
  uint32_t GetAlignment() const;
  int32_t GetRefCount() const;

  // A view of n bytes from offset `at` of this view, sharing the block; cut
  // to the bytes the block holds.
  MemoryBuffer View(uint32_t at, uint32_t n) const;

  // These three return false, changing nothing, when the heap refuses.
  // Resize: the view holds n bytes, reallocating when the block is too small.
  bool Resize(uint32_t n);
  // Makes room for n bytes in an unshared block, growing by doubling (by
  // 0x20000 bytes above 0x40000); size becomes at least n.
  bool Reserve(uint32_t n);
  // A private block of that capacity holding the view's first bytes; the
  // view then covers the whole block.
  bool Reallocate(uint32_t capacity);

 private:
  // The block's header; the data follows at max(alignment, 16) bytes.
  struct Block {
    uint32_t alignment;
    uint32_t capacity;
    int32_t refs;
    console::Ptr32<uint8_t> data;
  };
  static_assert(sizeof(Block) == 16, "a block header is 16 bytes");

  static Block* NewBlock(uint32_t capacity, uint32_t alignment);
  static void ReleaseBlock(Block* b);

  console::Ptr32<Block> block_;
  uint32_t size_ = 0;
  uint32_t offset_ = 0;
};
static_assert(sizeof(MemoryBuffer) == 12, "a buffer view is three words");

class ResourceInput {
 public:
  // total: the bytes the source holds, which is the outermost limit.
  explicit ResourceInput(uint32_t total);
  ResourceInput(const ResourceInput&) = delete;
  ResourceInput& operator=(const ResourceInput&) = delete;
  virtual ~ResourceInput();

  // ---- the source interface that subclasses implement ----
  // The next contiguous block: its first byte in start and its length, or 0
  // when the source has nothing more to give (a failed or short source).
  virtual int32_t GetBlock(const uint8_t*& start) = 0;
  // The reader is done with n bytes from the front of the source.
  virtual void Consume(uint32_t n) = 0;
  // A buffer holding the next n bytes of the source (fewer when it holds
  // fewer).
  virtual MemoryBuffer ReadBuffer(uint32_t n) = 0;
  // The bytes the source holds from the current block's start on.
  virtual int32_t GetSourceAvailable() = 0;

  // ---- position and limits ----
  // Bytes readable now without waiting for the source.
  uint32_t GetAvailable();
  // Bytes left before the current limit.
  uint32_t GetLimitRemaining() const {
    return static_cast<uint32_t>(windowEnd_ - cursor_) + remaining_;
  }
  // Bytes from the start of the stream to the cursor.
  uint32_t GetPosition() const {
    return static_cast<uint32_t>(streamOffset_) + static_cast<uint32_t>(cursor_ - blockStart_);
  }
  // The nesting depth of the limits.
  int32_t GetLimitDepth() const;

  // Limits reading to the next n bytes (cut to the current limit) until
  // EndChunk.
  void PushLimit(uint32_t n);
  // PushLimit of the header's body size.
  void BeginChunk(const ChunkHeader& header);
  // Reads a chunk header and begins its chunk; false when the header was cut
  // short (the chunk then holds nothing).
  bool ReadAndBeginChunk(ChunkHeader* header = nullptr);
  // Skips the rest of the current limit and restores the enclosing one;
  // nothing when no limit was pushed.
  void EndChunk();

  // ---- reads ----
  // Skips up to n bytes; returns the bytes skipped.
  uint32_t Skip(uint32_t n);
  // Skips to the next multiple of n (a power of two) of the stream position.
  void Align(uint32_t n);
  // Copies up to n bytes; returns the bytes copied.
  uint32_t Read(void* destination, uint32_t n);

  // Typed reads. A value cut short by the limit keeps 0 in the bytes that
  // were not read.
  uint8_t ReadU8();
  uint16_t ReadU16();
  int32_t ReadI32();
  float ReadFloat();
  // Three floats into x, y, z (a Vector3's fourth float is left alone; the
  // float form serves packed three-float records); four floats; two
  // three-float vectors into two consecutive 16-byte vectors.
  void ReadVector3(Vector3& v);
  void ReadVector3(float* xyz);
  void ReadVector4(Vector4& v);
  void ReadVector3Pair(Vector3* pair);
  // The characters up to the terminator (consumed, not stored), or up to the
  // end of the current limit.
  void ReadUntil(String& out, char terminator);
  void ReadString(String& out) { ReadUntil(out, 0); }
  // A 16-bit index into the symbol table; the empty symbol when the index is
  // outside it.
  const Symbol& ReadSymbolRaw();
  // The same into a counted symbol: out's old symbol is released.
  void ReadSymbol(Symbol& out);

  // ---- symbols ----
  // The table the data's symbol indexes refer to: not owned, or owned (then
  // deleted when replaced and with the input). Null restores the empty table.
  void SetSymbolTable(SymbolTable* table);
  void SetSymbolTable(SymbolTable* table, bool owned);
  SymbolTable* GetSymbolTable() const { return symbols_; }

 protected:
  // remaining = 0: the source turned out to hold nothing.
  void ForgetRemaining() { remaining_ = 0; }

 private:
  void SetLimit(uint32_t n);
  void ReleaseBlock();
  bool NextBlock();
  // The aligned place of a value of `size` bytes if it lies in the window,
  // else null.
  const uint8_t* FastPlace(uint32_t size) const;
  void ReadSlow(void* value, uint32_t size);
  void DropOwnedTable();

  const uint8_t* blockStart_ = nullptr;
  int32_t blockLength_ = 0;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* windowEnd_ = nullptr;
  int32_t streamOffset_ = 0;
  uint32_t remaining_ = 0;
  Array<uint32_t> limits_;
  SymbolTable* symbols_ = nullptr;
  uint8_t ownsTable_ = 0;
};

// A resource input over a private copy of a memory block.
class MemoryInputStream : public ResourceInput {
 public:
  // Copies count bytes from data. When the heap refuses the copy, the input
  // holds nothing.
  MemoryInputStream(const void* data, uint32_t count);
  ~MemoryInputStream() override;

  int32_t GetBlock(const uint8_t*& start) override;
  void Consume(uint32_t n) override;
  MemoryBuffer ReadBuffer(uint32_t n) override;
  int32_t GetSourceAvailable() override;

 private:
  uint32_t Left() const;

  MemoryBuffer copy_;
  int32_t readOffset_ = 0;
};

}  // namespace vrk
