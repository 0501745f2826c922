#include "console/host/null/NullDisplay.h"

#include <cstdio>

namespace console::host {

bool NullScreenshotWriter::Write(const Image&, const char*, HostString* error) {
  if (error) *error = "this program writes no screenshots";
  return false;
}

bool NullWindow::Open(const char*, void (*)(), void (*)()) {
  std::fprintf(stderr, "console: no window (this program has no window back end)\n");
  return false;
}

NullScreenshotWriter& TheNullScreenshotWriter() {
  static NullScreenshotWriter w;
  return w;
}

NullWindow& TheNullWindow() {
  static NullWindow w;
  return w;
}

}  // namespace console::host
