#include "console/host/null/NullPads.h"

namespace console::host {

NullPads& TheNullPads() {
  static NullPads p;
  return p;
}

}  // namespace console::host
