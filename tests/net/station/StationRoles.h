// What the kit station's session roles share: the frame, the time since a
// start, the count of the other stations held and an address's URL.
#pragma once
#include <cstdint>
#include <string>

#include "kit/Session/Station.h"

namespace station_roles {

void Frame();
uint64_t MsSince(uint64_t start);
bool Elapsed(uint64_t start, int seconds);
int Fail(const std::string& role, const char* why, int status);
// The other stations held here that take part in the session.
int CountOthers();
// HOST:PORT into url; false when it is not an address.
bool ParseAddress(const std::string& text, Kit::StationURL& url);
// The session-created callback that makes the test set's well-known DOs on
// the master, as a game makes its own.
void CreateTestObjects(bool master);

}  // namespace station_roles
