// The callbacks run when this station has created or joined a session; the
// session layer runs them, telling each whether this station is the
// session's master. Extensions register theirs at kit start.
#pragma once

namespace Kit {

class SessionCreatedCallbacks {
 public:
  using Callback = void (*)(bool master);

  // Adds callback at the end; false when it is null or already there.
  static bool Add(Callback callback);
  // False when callback is not there.
  static bool Remove(Callback callback);
  // Runs every callback in the order added.
  static void Run(bool master);
};

}  // namespace Kit
