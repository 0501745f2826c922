// The link between the options screen and the multiplayer profiles:
// accepted options go into the current profile's option record and, when
// that changed the profile, onto the memory card at once.
#pragma once
#include <cstdint>

// The card port the profiles are kept on (the online flow mounts one).
inline constexpr int32_t kProfileCardPort = 0;

// Nothing without a profile store or a current profile; a damaged current
// profile is reported and left as it is.
void StoreOptionsInCurrentProfile();
