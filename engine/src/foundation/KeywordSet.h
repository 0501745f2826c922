// Keyword sets: small dictionaries of typed values keyed by symbol. Each key
// holds one or more elements of one type (float, 8-, 16- or 32-bit integer,
// symbol, two-byte string). Sound settings, world-cell, collision and surface
// attributes and the option store read their parameters from them.
//
// A vrk::KeywordSet is a handle (one 4-byte slot) to shared, reference-counted
// data: copies share it, and the first change through a handle whose data is
// shared copies the data first (copy on write). Getters never copy and never
// convert between types. One thread at a time.
//
// The two external forms, binary keyword chunks and keyword text, are read by
// Read and ParseText (foundation/KeywordFormat.h has the text scanner).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Array.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "foundation/WString.h"

namespace vrk {

class ResourceInput;

// Value type codes (as binary keyword chunks store them).
inline constexpr uint8_t kKeywordFloat = 0;
inline constexpr uint8_t kKeywordInt8 = 3;
inline constexpr uint8_t kKeywordInt16 = 4;
inline constexpr uint8_t kKeywordInt32 = 5;
inline constexpr uint8_t kKeywordSymbol = 7;
inline constexpr uint8_t kKeywordWString = 8;
inline constexpr uint8_t kKeywordNone = 255;  // an entry that holds no value

inline constexpr MemCategory kKeywordCategory = kMemKeyword;

// One fault of keyword text: the line it is on (from 1) and what is wrong.
struct KeywordTextFault {
  int32_t line = 0;
  String what;
};

// Bytes of one element of a type; 0 for the codes that are never produced.
uint32_t KeywordElementSize(uint32_t type);

// One key and its value, 8 bytes: key, type, count, 4 payload bytes. Values
// of up to 4 bytes live in the payload; larger ones in a block from the
// default allocator {int32 count, elements}, whose address the payload holds
// (the count field then reads 255).
class KeywordEntry {
 public:
  static constexpr uint8_t kOutOfLine = 255;

  KeywordEntry() = default;
  KeywordEntry(const KeywordEntry& other);
  KeywordEntry(KeywordEntry&& other) noexcept;  // takes other's value, other becomes empty
  KeywordEntry& operator=(const KeywordEntry& other);
  KeywordEntry& operator=(KeywordEntry&& other) noexcept;
  ~KeywordEntry();

  const Symbol& GetKey() const { return key_; }
  uint8_t GetType() const { return type_; }
  bool IsEmpty() const { return type_ == kKeywordNone; }
  // Elements held.
  int32_t GetCount() const;

  // The first element when the type matches, else null.
  int8_t* GetInt8Data() { return static_cast<int8_t*>(TypedData(kKeywordInt8)); }
  int32_t* GetInt32Data() { return static_cast<int32_t*>(TypedData(kKeywordInt32)); }
  float* GetFloatData() { return static_cast<float*>(TypedData(kKeywordFloat)); }
  Symbol* GetSymbolData() { return static_cast<Symbol*>(TypedData(kKeywordSymbol)); }
  // The first element whatever the type (null for an empty entry).
  const void* GetElements() const;

  // Takes the key and type and returns storage for n elements (left to the
  // caller to construct). It does not free an earlier value: Clear first.
  // Null, with the entry left empty, when n is negative or the block cannot
  // be had.
  void* SetType(const Symbol& key, int32_t n, uint8_t type);
  // Destroys the value (symbols released, two-byte strings destroyed, the
  // block freed); the entry becomes empty and keeps its key.
  void Clear();
  // Takes a copy of other's key and value (symbols counted again, blocks and
  // two-byte strings duplicated). False when storage failed.
  bool CopyFrom(const KeywordEntry& other);

  // Range setters: the value becomes the elements of [begin, end). Each
  // returns false (entry left empty) when storage failed.
  bool SetInt8s(const Symbol& key, const int8_t* begin, const int8_t* end);
  bool SetInt16s(const Symbol& key, const int16_t* begin, const int16_t* end);
  bool SetInt32s(const Symbol& key, const int32_t* begin, const int32_t* end);
  bool SetFloats(const Symbol& key, const float* begin, const float* end);
  bool SetSymbols(const Symbol& key, const Symbol* begin, const Symbol* end);
  bool SetStrings(const Symbol& key, const String* begin, const String* end);  // interned

  // Exchanges keys, types, counts and payloads.
  void Swap(KeywordEntry& other);

  // Reads one binary entry into this empty entry (foundation/KeywordFormat.cpp).
  // False unless the entry is empty and format is 2, for an unknown type, and
  // for an entry that runs past the data.
  bool Read(ResourceInput& input, int32_t format);

 private:
  void* Elements();
  void* TypedData(uint8_t type) { return type_ == type ? Elements() : nullptr; }
  uint32_t BlockAddr() const;

  Symbol key_;
  uint8_t type_ = kKeywordNone;
  uint8_t count_ = 0;
  alignas(4) uint8_t payload_[4] = {};
};

static_assert(sizeof(KeywordEntry) == 8, "a keyword entry is 8 bytes");

// The shared data behind keyword-set handles: the entries, keys unique, in
// the order the keys were first added.
class KeywordSetData : public RefObject {
 public:
  KeywordSetData() : entries(kKeywordCategory) {}
  KeywordSetData(const KeywordSetData& other);  // deep copy, count 0

  // The entry of key, or null (a linear walk).
  KeywordEntry* Find(const Symbol& key);
  const KeywordEntry* Find(const Symbol& key) const;
  // The entry of key; when absent an empty entry is appended (the caller then
  // stores a value, which sets the key). Null when the array cannot grow.
  KeywordEntry* FindOrAdd(const Symbol& key);
  // Trims the entry array's capacity to its count.
  void Shrink();
  // Removes key's entry, keeping the others in their order.
  void Remove(const Symbol& key);
  // Removes entries left without a value by a store that failed.
  void DropEmpty();

  Array<KeywordEntry> entries;
};

class KeywordSet {
 public:
  // A handle to new, empty data (same as Create).
  KeywordSet();
  static KeywordSet Create();
  KeywordSet(const KeywordSet& other);  // shares the data
  KeywordSet& operator=(const KeywordSet& other);
  ~KeywordSet();

  // Getters: false (out unchanged) when the key is absent, holds another type,
  // or index is not in 0..count-1.
  bool GetInt8(const Symbol& key, int8_t& out, int index = 0) const;
  bool GetInt(const Symbol& key, int32_t& out, int index = 0) const;
  bool GetFloat(const Symbol& key, float& out, int index = 0) const;
  // A symbol element; out's old symbol is released and the new one counted.
  bool GetSymbol(const Symbol& key, Symbol& out, int index = 0) const;
  // A symbol element as its name text.
  bool GetString(const Symbol& key, String& out, int index = 0) const;
  // Every element of a symbol value as text: out is resized to the count.
  bool GetStrings(const Symbol& key, Array<String>& out) const;
  // The elements of an int8 value and their count; null and 0 on failure.
  const int8_t* GetBytes(const Symbol& key, int& count) const;
  // An int8 value of at least 3 elements as red, green, blue (and alpha, else
  // 1.0), each unsigned byte scaled by 1/255.
  bool GetColor(const Symbol& key, float out[4]) const;
  // True when the key holds an int8 value whose element 0 is not 0.
  bool GetBool(const Symbol& key) const;

  // Setters: the key's value becomes one element (its place kept when it
  // existed). They make the data private first.
  void SetInt(const Symbol& key, int32_t value);
  void SetString(const Symbol& key, const String& value);  // interned
  void SetSymbol(const Symbol& key, const Symbol& value);
  void Remove(const Symbol& key);

  // Adds the entries of one binary keyword chunk; false for an unknown version,
  // an unknown entry type or an entry that runs past the chunk, keeping the
  // entries read before. The input is left at the chunk's end.
  bool Read(ResourceInput& input);
  // Adds every well-formed statement of keyword text; always true. When
  // `rejected` is given it receives how many statements were not taken (an
  // unknown type word, a key or value missing, a value that is no number of
  // the statement's type or out of its range), counting a text that is not
  // blank but has no '{' as one. When `faults` is given it receives one line
  // for each of those and for what else is wrong with the text as a whole (a
  // ';' or the closing '}' missing, a quote left open, text after the '}').
  bool ParseText(const char* text, int32_t* rejected = nullptr, Array<KeywordTextFault>* faults = nullptr);

  // Gives this handle private data (a deep copy when the data is shared);
  // false when memory for it cannot be had.
  bool Unshare();

  // The data (never null while memory lasts); for readers that walk entries.
  const KeywordSetData* GetData() const { return data_.get(); }

 private:
  const KeywordEntry* FindTyped(const Symbol& key, uint8_t type, int index) const;
  // The private data's entry for key after Unshare; null when out of memory.
  KeywordEntry* PrepareStore(const Symbol& key);
  void FinishStore(bool stored);

  console::Ptr32<KeywordSetData> data_;
};

static_assert(sizeof(KeywordSet) == 4, "a keyword set is one 4-byte slot");

}  // namespace vrk
