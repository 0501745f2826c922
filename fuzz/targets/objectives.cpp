// A map's objectives: the first byte picks the region chunk "objectvs" (0:
// a symbol list, then the chunk's body, read as the chunk handler reads it)
// or the tune record "objectivemanager" (1: a symbol list and the record's
// body, read by the objective manager). What reads is used: every name of
// the table, every sound name of the record.
#include "game/support/Objectives.h"

#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "fuzz/support/TuneRecordInput.h"
#include "support/EeRunner.h"

namespace {

void Chunk(const uint8_t* data, size_t size) {
  console::test::RunOnEe([&] {
    fuzz::BodyInput body(data, fuzz::CappedSize(size));
    vrk::RefPtr<game::ObjectiveNameTable> table;
    game::ObjectivesChunkHandler::ReadTable(body.Input(), table);
    if (table.Get() == nullptr) return;
    volatile size_t length = 0;
    for (const game::ObjectiveNameTable::Entry& entry : table->entries)
      length = length + std::strlen(entry.name.GetText());
  });
}

void Tune(const uint8_t* data, size_t size) {
  fuzz::ReadTuneRecordOnEe(data, size, game::ObjectiveManager::kTuneName, [](vrk::TuneData&) {
    game::ObjectiveManager manager;
    volatile size_t length = 0;
    for (const char* name : {manager.GetRevealSound(), manager.GetCompleteSound()}) {
      if (name != nullptr) length = length + std::strlen(name);
    }
  });
}

}  // namespace

VX_FUZZ_TARGET(objectives) {
  if (size == 0) return;
  if (data[0] % 2 == 0) {
    Chunk(data + 1, size - 1);
  } else {
    Tune(data + 1, size - 1);
  }
}
