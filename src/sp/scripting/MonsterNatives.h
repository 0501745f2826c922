// The "monsterscript" natives that campaign serves: bound by the type after
// the shared table, each only when the script class declares its slot.
#pragma once
#include <cstdint>

#include "script/NativeType.h"

namespace sp {

inline constexpr int32_t kNativeSignalRevival = 24;
inline constexpr int32_t kNativeCreatureByName = 27;

void BindMonsterNatives(vrk::NativeType* type);

}  // namespace sp
