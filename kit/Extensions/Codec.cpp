#include "kit/Extensions/Codec.h"

#include <cstring>

namespace Kit {

float Codec::GetCompressionRatio() const {
  const uint32_t bytes = GetBytesPerPacket();
  if (bytes == 0) return 0.0f;
  return static_cast<float>(2u * GetSamplesPerPacket()) / static_cast<float>(bytes);
}

namespace {

void* NewState(uint32_t size) {
  void* state = MemoryManager::Allocate(MemoryManager::GetDefaultMemoryManager(), size == 0 ? 1 : size, __FILE__,
                                        __LINE__, kAllocCodecState);
  if (state != nullptr) std::memset(state, 0, size == 0 ? 1 : size);
  return state;
}

}  // namespace

void* Codec::CreateEncoder() {
  void* state = NewState(GetEncoderStateSize());
  if (state != nullptr) InitEncoder(state);
  return state;
}

void* Codec::CreateDecoder() {
  void* state = NewState(GetDecoderStateSize());
  if (state != nullptr) InitDecoder(state);
  return state;
}

void Codec::DestroyEncoder(void* state) {
  MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), state, kAllocCodecState);
}

void Codec::DestroyDecoder(void* state) {
  MemoryManager::Free(MemoryManager::GetDefaultMemoryManager(), state, kAllocCodecState);
}

void Codec::Configure(uint8_t) {}

std::map<uint8_t, Codec*>& CodecTable::Table() {
  static std::map<uint8_t, Codec*> table;
  return table;
}

bool CodecTable::Register(uint8_t id, Codec* codec) {
  if (codec == nullptr) return false;
  return Table().emplace(id, codec).second;
}

bool CodecTable::Unregister(uint8_t id) { return Table().erase(id) != 0; }

Codec* CodecTable::Find(uint8_t id) {
  const auto it = Table().find(id);
  return it == Table().end() ? nullptr : it->second;
}

void CodecTable::Configure(uint8_t value) {
  for (const auto& [id, codec] : Table()) codec->Configure(value);
}

}  // namespace Kit
