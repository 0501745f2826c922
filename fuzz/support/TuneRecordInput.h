// One tune record read the way the loader reads it, for the targets whose
// readers take tune records: on the EE, with the symbol manager, the stream
// manager and the tune data type made for the input and taken down after it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/TuneData.h"

namespace fuzz {

// The bytes (a symbol list and a record body) read as a tune record named
// name; use sees it when it reads.
void ReadTuneRecordOnEe(const uint8_t* data, size_t size, const char* name,
                        const std::function<void(vrk::TuneData&)>& use);

}  // namespace fuzz
