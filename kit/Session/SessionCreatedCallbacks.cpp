#include "kit/Session/SessionCreatedCallbacks.h"

#include <algorithm>
#include <vector>

namespace Kit {
namespace {

std::vector<SessionCreatedCallbacks::Callback>& List() {
  static std::vector<SessionCreatedCallbacks::Callback> list;
  return list;
}

}  // namespace

bool SessionCreatedCallbacks::Add(Callback callback) {
  auto& list = List();
  if (callback == nullptr || std::find(list.begin(), list.end(), callback) != list.end()) return false;
  list.push_back(callback);
  return true;
}

bool SessionCreatedCallbacks::Remove(Callback callback) {
  auto& list = List();
  auto it = std::find(list.begin(), list.end(), callback);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

void SessionCreatedCallbacks::Run(bool master) {
  // A copy: a callback may add or remove callbacks.
  const std::vector<Callback> list = List();
  for (Callback callback : list) callback(master);
}

}  // namespace Kit
