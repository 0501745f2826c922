#include "console/iop/DevicePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <strings.h>
#include <vector>

#include "console/core/Settings.h"

namespace console {
namespace {

constexpr int kNoEntry = -ENOENT;
constexpr int kRefused = -EACCES;
constexpr int kNoDevice = -ENODEV;

// The canonical form of an existing host path, or "" when it has none.
HostString Canonical(const HostString& path) {
  char buf[PATH_MAX];
  if (!::realpath(path.c_str(), buf)) return {};
  return buf;
}

bool Inside(const HostString& path, const HostString& root) {
  if (path == root) return true;
  HostString prefix = root.back() == '/' ? root : root + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// The entry of `dir` named `name`: exactly, else the first in name order
// that matches ignoring case. "" when none does. *link says whether the
// entry must be resolved to be checked: it is a symbolic link, or it
// cannot be looked at.
HostString FindEntry(const HostString& dir, const HostString& name, bool* link) {
  struct stat st;
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) {
    *link = S_ISLNK(st.st_mode);
    return name;
  }
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    EndIfOutOfHostMemory(errno, "cannot read a folder");
    return {};
  }
  HostString best;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (!any || best.compare(e->d_name) > 0) best = e->d_name;
    any = true;
  }
  ::closedir(d);
  if (!any) return {};
  *link = ::lstat((dir + "/" + best).c_str(), &st) != 0 || S_ISLNK(st.st_mode);
  return best;
}

}  // namespace

HostString DeviceFolder(Device d) {
  const Settings& s = GetSettings();
  switch (d) {
    case Device::Cdrom: return s.discDir;
    case Device::Host: return s.hostDir;
    case Device::None: break;
  }
  return {};
}

ResolvedPath ResolveConsolePath(std::string_view consolePath, bool forCreate) {
  ResolvedPath r;
  size_t colon = consolePath.find(':');
  if (colon == std::string_view::npos) {
    r.error = kNoDevice;
    return r;
  }
  HostString device(consolePath.substr(0, colon));
  for (char& c : device) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (device == "cdrom0" || device == "cdrom") {
    r.device = Device::Cdrom;
  } else if (device == "host0" || device == "host") {
    r.device = Device::Host;
  } else {
    r.error = kNoDevice;
    return r;
  }

  HostString rest(consolePath.substr(colon + 1));
  {
    // The disc's version suffix: ";" and digits at the end of the name. Host
    // paths get it too when a disc boot applies the disc's naming rules.
    size_t semi = rest.rfind(';');
    if (semi != HostString::npos &&
        rest.find_first_not_of("0123456789", semi + 1) == HostString::npos)
      rest.erase(semi);
  }
  std::replace(rest.begin(), rest.end(), '\\', '/');

  HostVector<HostString> names;
  for (size_t at = 0; at <= rest.size();) {
    size_t slash = rest.find('/', at);
    if (slash == HostString::npos) slash = rest.size();
    HostString name = rest.substr(at, slash - at);
    at = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      r.error = kRefused;
      return r;
    }
    names.push_back(std::move(name));
  }

  HostString root = Canonical(DeviceFolder(r.device));
  if (root.empty()) {
    r.error = kNoEntry;
    return r;
  }
  // The path stays canonical as it grows: the root is, and a step that is
  // no link adds a name that is none. Only a link is resolved, and every
  // step must stay inside the folder, links included; a link that leads
  // nowhere cannot be checked and is refused.
  HostString path = root;
  for (size_t i = 0; i < names.size(); ++i) {
    bool link = false;
    HostString found = FindEntry(path, names[i], &link);
    bool last = i + 1 == names.size();
    if (found.empty()) {
      r.hostPath = path + "/" + names[i];
      r.error = last && forCreate ? 0 : kNoEntry;
      return r;
    }
    path += "/" + found;
    if (!link) continue;
    HostString real = Canonical(path);
    if (real.empty() || !Inside(real, root)) {
      r.error = kRefused;
      return r;
    }
    path = real;
  }
  r.hostPath = path;
  r.exists = true;
  return r;
}

}  // namespace console
