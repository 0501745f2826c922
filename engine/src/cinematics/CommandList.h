// The owning, ordered list of commands that one key or event of a cinematic
// track runs. Copies clone every command, so two lists never share one.
//
// Stored form (read through a ResourceInput: little-endian, 32-bit values at
// multiples of 4 from the stream's start, strings unaligned):
//   u32 count, then count times: the type name (NUL-terminated), then the
//   kind's own data. No length is stored, so only the kind knows where the
//   next command begins.
#pragma once
#include <cstdint>

#include "cinematics/CinematicCommand.h"
#include "foundation/Array.h"

namespace vrk {

class CinematicCommandList {
 public:
  CinematicCommandList() : commands_(kMemCinematic) {}
  // A copy: a clone of each of other's commands, in order.
  CinematicCommandList(const CinematicCommandList& other);
  CinematicCommandList(CinematicCommandList&& other) noexcept : commands_(std::move(other.commands_)) {}
  // Deletes the own commands and clones other's (nothing for self-assignment).
  CinematicCommandList& operator=(const CinematicCommandList& other);
  CinematicCommandList& operator=(CinematicCommandList&& other) noexcept;
  ~CinematicCommandList();

  void Assign(const CinematicCommandList& other) { *this = other; }
  // Appends the commands of one stored list. False when the data is bad: an
  // unknown type name or a command cut short is reported and reading stops
  // (the commands read so far stay in the list).
  bool Read(ResourceInput& input);
  void Prepare(CinematicTrack& track, ResourceRefArray& resources);
  // Runs every command in order.
  void Execute(CinematicTrack& track, const CinematicCommandArgs& args) const;
  // Takes ownership of command (appended last); false when storage failed
  // (the command is then deleted).
  bool Append(CinematicCommand* command);
  // Deletes every command; the storage stays.
  void Clear();

  int32_t GetCount() const { return commands_.GetCount(); }
  CinematicCommand* Get(int32_t i) const { return commands_.Data()[i]; }

 private:
  void CloneFrom(const CinematicCommandList& other);

  Array<CinematicCommand*> commands_;
};

}  // namespace vrk
