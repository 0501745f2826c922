#include "console/host/null/NullAudio.h"

namespace console::host {

bool NullAudio::Open(int, HostString* error) {
  if (error) *error = "this program has no audio back end";
  return false;
}

NullAudio& TheNullAudio() {
  static NullAudio a;
  return a;
}

}  // namespace console::host
