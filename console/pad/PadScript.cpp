#include "console/pad/PadScript.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>


namespace console::pad {
namespace {

struct ButtonName {
  const char* name;
  int channel;
};

constexpr ButtonName kButtons[] = {
    {"up", host::kPadUp},         {"down", host::kPadDown},      {"left", host::kPadLeft},
    {"right", host::kPadRight},   {"triangle", host::kPadTriangle}, {"cross", host::kPadCross},
    {"circle", host::kPadCircle}, {"square", host::kPadSquare},  {"l1", host::kPadL1},
    {"l2", host::kPadL2},         {"r1", host::kPadR1},          {"r2", host::kPadR2},
    {"start", host::kPadStart},   {"select", host::kPadSelect},  {"l3", host::kPadL3},
    {"r3", host::kPadR3},
};

int ButtonChannel(const HostString& word) {
  for (const ButtonName& b : kButtons)
    if (word == b.name) return b.channel;
  return -1;
}

// A whole decimal number no larger than max.
bool ParseNumber(const HostString& word, uint64_t max, uint64_t* out) {
  if (word.empty() || word.size() > 19) return false;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > max) return false;
  *out = v;
  return true;
}

HostVector<HostString> Words(const char* begin, const char* end) {
  HostVector<HostString> words;
  const char* p = begin;
  while (p < end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p == end || *p == '#') break;
    const char* start = p;
    while (p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '#') ++p;
    words.emplace_back(start, p);
  }
  return words;
}

// Applies one command to a port's state; an empty string when it was good,
// else what is wrong with it.
const char* Apply(const HostVector<HostString>& w, host::PadReading& s) {
  const HostString& what = w[2];
  const size_t args = w.size() - 3;
  if (what == "plug" || what == "unplug") {
    if (args != 0) return "plug and unplug take nothing more";
    s = host::PadReading{};
    s.connected = what == "plug";
    return "";
  }
  if (what == "analog" || what == "digital") {
    if (args != 0) return "analog and digital take nothing more";
    s.analog = what == "analog";
    return "";
  }
  if (what == "down" || what == "up") {
    if (args == 0) return "down and up need at least one button";
    for (size_t i = 3; i < w.size(); ++i) {
      const int c = ButtonChannel(w[i]);
      if (c < 0) return "unknown button";
      const uint8_t v = what == "down" ? 255 : 0;
      s.channels[c] = v;
      if (host::PressureChannelOf(c) >= 0) s.channels[host::PressureChannelOf(c)] = v;
    }
    return "";
  }
  if (what == "stick") {
    uint64_t x = 0, y = 0;
    if (args != 3 || (w[3] != "left" && w[3] != "right") || !ParseNumber(w[4], 255, &x) ||
        !ParseNumber(w[5], 255, &y))
      return "stick needs left or right and two numbers 0 ... 255";
    const int base = w[3] == "left" ? host::kPadLeftX : host::kPadRightX;
    s.channels[base] = static_cast<uint8_t>(x);
    s.channels[base + 1] = static_cast<uint8_t>(y);
    return "";
  }
  if (what == "pressure") {
    uint64_t n = 0;
    const int c = args == 2 ? ButtonChannel(w[3]) : -1;
    if (c < 0 || host::PressureChannelOf(c) < 0 || !ParseNumber(w[4], 255, &n))
      return "pressure needs a button that has one and a number 0 ... 255";
    s.channels[host::PressureChannelOf(c)] = static_cast<uint8_t>(n);
    return "";
  }
  return "unknown command";
}

}  // namespace

PadScript::PadScript() { parts_.emplace_back(); begunAt_.push_back(0); }

bool PadScript::Parse(const char* text, size_t size, HostString* error) {
  host::PadReading state[host::kPadPorts];
  parts_.clear();
  parts_.emplace_back();
  begunAt_.assign(1, 0);
  begun_.store(0, std::memory_order_relaxed);
  line_.clear();
  lineEndedWait_ = false;
  uint64_t lastFrame = 0;
  int line = 0;
  const char* end = text + size;
  for (const char* p = text; p < end;) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    ++line;
    const char* begin = p;
    const HostVector<HostString> w = Words(p, eol);
    p = eol + 1;
    if (w.empty()) continue;
    uint64_t frame = 0, port = 0;
    const char* fault = nullptr;
    if (w[0] == "after") {
      // The text runs from after the word to the line's end.
      const char* t = begin;
      while (*t == ' ' || *t == '\t' || *t == '\r') ++t;
      t += 5;
      while (t < eol && (*t == ' ' || *t == '\t')) ++t;
      const char* e = eol;
      while (e > t && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r')) --e;
      if (e == t) fault = "after needs the text to wait for";
      else if (static_cast<size_t>(e - t) > kMaxWaitText) fault = "the text to wait for is longer than 256 characters";
      if (!fault) {
        Part next;
        next.text.assign(t, e);
        for (int i = 0; i < host::kPadPorts; ++i) next.start[i] = state[i];
        parts_.push_back(std::move(next));
        begunAt_.push_back(0);
        lastFrame = 0;
        continue;
      }
    } else if (w.size() < 3) fault = "a line is FRAME PORT COMMAND ... or after TEXT";
    else if (!ParseNumber(w[0], UINT64_MAX / 2, &frame)) fault = "bad frame number";
    else if (frame < lastFrame) fault = "frames go back";
    else if (!ParseNumber(w[1], host::kPadPorts - 1, &port)) fault = "the port is 0 or 1";
    else if (const char* bad = Apply(w, state[port]); *bad) fault = bad;
    if (fault) {
      if (error) {
        char msg[160];
        std::snprintf(msg, sizeof msg, "line %d: %s", line, fault);
        *error = msg;
      }
      parts_.assign(1, Part{});
      begunAt_.assign(1, 0);
      return false;
    }
    lastFrame = frame;
    auto& list = parts_.back().changes[port];
    if (!list.empty() && list.back().frame == frame) list.back().state = state[port];
    else list.push_back({frame, state[port]});
  }
  return true;
}

host::PadReading PadScript::Read(int port, uint64_t frame) {
  if (port < 0 || port >= host::kPadPorts) return host::PadReading{};
  const size_t begun = begun_.load(std::memory_order_acquire);
  const Part& part = parts_[begun];
  const uint64_t at = begunAt_[begun];
  if (frame < at) return part.start[port];
  const auto& list = part.changes[port];
  // The last change at or before the frame.
  const uint64_t into = frame - at;
  size_t lo = 0, hi = list.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (list[mid].frame <= into) lo = mid + 1;
    else hi = mid;
  }
  return lo == 0 ? part.start[port] : list[lo - 1].state;
}

void PadScript::Printed(const char* text, uint64_t frame) {
  if (text == nullptr || !Waits()) return;
  for (const char* p = text; *p != 0;) {
    const char* nl = std::strchr(p, '\n');
    const char* stop = nl ? nl : p + std::strlen(p);
    line_.append(p, stop);
    // A line printed in pieces is looked at as it grows (a line ends one
    // wait at most); of a very long one only the end that a wait's text
    // could still reach into is kept.
    if (!lineEndedWait_) lineEndedWait_ = CheckLine(line_, frame);
    if (!nl) {
      if (line_.size() > 4 * kMaxWaitText) line_.erase(0, line_.size() - kMaxWaitText);
      return;
    }
    line_.clear();
    lineEndedWait_ = false;
    p = nl + 1;
  }
}

bool PadScript::CheckLine(const HostString& line, uint64_t frame) {
  const size_t next = begun_.load(std::memory_order_relaxed) + 1;
  if (next >= parts_.size() || line.find(parts_[next].text) == HostString::npos) return false;
  begunAt_[next] = frame;
  begun_.store(next, std::memory_order_release);
  return true;
}

PadScript* PadScript::Load(const char* path, HostString* error) {
  auto fail = [&](const char* what) -> PadScript* {
    if (error) *error = HostString("pad script ") + (path ? path : "") + ": " + what;
    return nullptr;
  };
  std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return fail(std::strerror(errno));
  HostString text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (text.size() + n > PadScript::kMaxFileSize) {
      std::fclose(f);
      return fail("larger than 16 MiB");
    }
    text.append(chunk, n);
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) return fail("cannot be read");
  auto* script = new PadScript;
  HostString why;
  if (!script->Parse(text.data(), text.size(), &why)) {
    delete script;
    return fail(why.c_str());
  }
  return script;
}

}  // namespace console::pad
