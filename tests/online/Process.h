// Child processes for the back end's tests: the back end itself and the
// PostgreSQL tools, with standard input given, standard error kept in a
// file, and waits that end at a deadline.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace online_test {

class Process {
 public:
  // Starts argv[0] with argv; stdin receives `input` and is then closed;
  // stdout and stderr go to files in `logDir` named after `tag`. With uid
  // set (not -1), the child runs as that user and group.
  Process(const std::vector<std::string>& argv, const std::string& input, const std::string& logDir,
          const std::string& tag, uid_t uid = static_cast<uid_t>(-1), gid_t gid = static_cast<gid_t>(-1));
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status (0-255), or -1 when it has not ended by the deadline
  // (then it is killed), -2 when it died of a signal.
  int Wait(std::chrono::milliseconds deadline = std::chrono::seconds(60));
  bool Signal(int signal);
  // Waits until stderr holds `text`: false when the deadline passes or the
  // process ends first.
  bool WaitForError(const std::string& text, std::chrono::milliseconds deadline = std::chrono::seconds(60));
  std::string Output() const;
  std::string Error() const;
  // The child's process ID (its /proc entry), -1 when it did not start.
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string out_, err_;
};

// Runs to the end: the exit status; output and error, when given, receive
// the streams.
int Run(const std::vector<std::string>& argv, const std::string& input, const std::string& logDir,
        const std::string& tag, std::string* output = nullptr, std::string* error = nullptr,
        uid_t uid = static_cast<uid_t>(-1), gid_t gid = static_cast<gid_t>(-1));

std::string ReadFile(const std::string& path);
// A fresh folder under the system's temporary folder, removed by RemoveTree.
std::string MakeScratch();
void RemoveTree(const std::string& path);

}  // namespace online_test
