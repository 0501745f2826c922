#include "cinematics/CommandList.h"

#include "foundation/DebugOutput.h"
#include "foundation/ResourceInput.h"

namespace vrk {

CinematicCommandList::CinematicCommandList(const CinematicCommandList& other) : commands_(kMemStlArray) {
  CloneFrom(other);
}

CinematicCommandList& CinematicCommandList::operator=(const CinematicCommandList& other) {
  if (this == &other) return *this;
  Clear();
  CloneFrom(other);
  return *this;
}

CinematicCommandList& CinematicCommandList::operator=(CinematicCommandList&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  commands_ = std::move(other.commands_);
  return *this;
}

CinematicCommandList::~CinematicCommandList() { Clear(); }

void CinematicCommandList::CloneFrom(const CinematicCommandList& other) {
  for (int32_t i = 0; i < other.GetCount(); ++i) {
    if (CinematicCommand* command = other.Get(i)) Append(command->Clone());
  }
}

void CinematicCommandList::Clear() {
  for (int32_t i = 0; i < GetCount(); ++i) delete Get(i);
  commands_.Clear();
}

bool CinematicCommandList::Append(CinematicCommand* command) {
  if (command == nullptr) return false;
  const int32_t before = commands_.GetCount();
  if (commands_.Add(command) == before) {
    delete command;
    return false;
  }
  return true;
}

bool CinematicCommandList::Read(ResourceInput& input) {
  uint32_t count = 0;
  if (!cinread::U32(input, count)) {
    ReportError("cinematic data: a command list's count is cut short\n");
    return false;
  }
  // Every command takes at least its name's terminator.
  if (!cinread::Fits(input, count, 1)) {
    ReportError("cinematic data: a command list claims %u commands, more than the data holds\n", count);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    String name;
    if (!cinread::Text(input, name)) {
      ReportError("cinematic data: a command's type name is cut short\n");
      return false;
    }
    const Symbol typeName(name);
    CinematicCommand* command = CreateCinematicCommand(typeName);
    if (command == nullptr) {
      // No length is stored, so the rest of the data cannot be found.
      ReportError("cinematic data: unknown command \"%s\"; reading stops\n", name.CStr());
      return false;
    }
    if (!command->Read(input)) {
      ReportError("cinematic data: command \"%s\" is cut short or holds a bad value\n", name.CStr());
      delete command;
      return false;
    }
    if (!Append(command)) {
      ReportError("cinematic data: no memory for command \"%s\"\n", name.CStr());
      return false;
    }
  }
  return true;
}

void CinematicCommandList::Prepare(CinematicTrack& track, ResourceRefArray& resources) {
  for (int32_t i = 0; i < GetCount(); ++i) Get(i)->Prepare(track, resources);
}

void CinematicCommandList::Execute(CinematicTrack& track, const CinematicCommandArgs& args) const {
  for (int32_t i = 0; i < GetCount(); ++i) Get(i)->Execute(track, args);
}

}  // namespace vrk
