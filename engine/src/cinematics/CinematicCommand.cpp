#include "cinematics/CinematicCommand.h"

#include "foundation/ResourceInput.h"
#include "foundation/SymbolTable.h"

namespace vrk {

void CinematicCommand::Prepare(CinematicTrack&, ResourceRefArray&) {}

const Symbol& CinematicCommand::GetCameraName() const {
  static const Symbol kNone;
  return kNone;
}

bool CinematicNamedCommand::Read(ResourceInput& input) { return cinread::Name(input, name_); }

bool CinematicFlagCommand::Read(ResourceInput& input) { return cinread::U8(input, flag_); }

namespace cinread {
namespace {

// Whether a value of size bytes, aligned to its size, is all there.
bool HasAligned(ResourceInput& input, uint32_t size) {
  const uint32_t pad = (size - input.GetPosition() % size) % size;
  return input.GetLimitRemaining() >= pad + size;
}

}  // namespace

bool U8(ResourceInput& input, uint8_t& out) {
  if (!HasAligned(input, 1)) return false;
  out = input.ReadU8();
  return true;
}

bool U16(ResourceInput& input, uint16_t& out) {
  if (!HasAligned(input, 2)) return false;
  out = input.ReadU16();
  return true;
}

bool U32(ResourceInput& input, uint32_t& out) {
  if (!HasAligned(input, 4)) return false;
  out = static_cast<uint32_t>(input.ReadI32());
  return true;
}

bool I32(ResourceInput& input, int32_t& out) {
  if (!HasAligned(input, 4)) return false;
  out = input.ReadI32();
  return true;
}

bool F32(ResourceInput& input, float& out) {
  if (!HasAligned(input, 4)) return false;
  out = input.ReadFloat();
  return true;
}

bool Colour(ResourceInput& input, Vector4& out) {
  return F32(input, out.x) && F32(input, out.y) && F32(input, out.z) && F32(input, out.w);
}

bool Vec3(ResourceInput& input, Vector3& out) { return F32(input, out.x) && F32(input, out.y) && F32(input, out.z); }

bool Text(ResourceInput& input, String& out) {
  const uint32_t before = input.GetPosition();
  input.ReadString(out);
  const uint32_t consumed = input.GetPosition() - before;
  // Without a terminator the read stops at the limit having consumed only the text.
  if (consumed != static_cast<uint32_t>(out.Length()) + 1) return false;
  return static_cast<uint32_t>(out.Length()) <= Symbol::kMaxNameLength;
}

bool Name(ResourceInput& input, Symbol& out) {
  String text;
  if (!Text(input, text)) return false;
  out = Symbol(text);
  return true;
}

bool FileSymbol(ResourceInput& input, Symbol& out) {
  uint16_t index = 0;
  if (!U16(input, index)) return false;
  const SymbolTable* table = input.GetSymbolTable();
  if (table == nullptr || index >= table->GetCount()) return false;
  out = table->GetAt(index);
  return true;
}

bool Fits(ResourceInput& input, uint32_t count, uint32_t minSize) {
  return static_cast<uint64_t>(count) * minSize <= input.GetLimitRemaining();
}

}  // namespace cinread
}  // namespace vrk
