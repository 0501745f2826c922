// The EE's text output (its TTY): what a program prints goes to the host's
// standard output at once, and is shown, as printed, to one watcher when
// one is set. The scripted pad's waits watch it (console/pad/PadScript.h).
#pragma once

namespace console {

// Writes the text to standard output (flushed) and shows it to the
// watcher. Any thread may call it; the watcher sees one text at a time.
void TtyWrite(const char* text);

// Sets the watcher (null: none). Once it returns, the one it replaced is
// no longer running and is not called again.
using TtyWatcher = void (*)(const char* text);
void SetTtyWatcher(TtyWatcher watcher);

}  // namespace console
