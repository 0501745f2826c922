#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstring>

namespace fuzz {
namespace {

// Built on first use: registrations run during static initialisation, in
// no fixed order between files.
std::vector<Target>& Registry() {
  static std::vector<Target>* targets = new std::vector<Target>;
  return *targets;
}

}  // namespace

bool Register(const char* name, Body body) {
  Registry().push_back({name, body});
  return true;
}

std::vector<Target> Targets() {
  std::vector<Target> sorted = Registry();
  std::sort(sorted.begin(), sorted.end(), [](const Target& a, const Target& b) { return std::strcmp(a.name, b.name) < 0; });
  return sorted;
}

const Target* Find(const std::string& name) {
  for (const Target& t : Registry())
    if (name == t.name) return &t;
  return nullptr;
}

}  // namespace fuzz
