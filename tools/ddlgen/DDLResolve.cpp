#include <functional>
#include <map>
#include <set>

#include "DDLModel.h"

namespace ddlgen {
namespace {

std::string At(const std::string& file, int line) { return file + ":" + std::to_string(line) + ": "; }

}  // namespace

bool Resolve(Unit& unit, std::string& error) {
  std::map<std::string, const DataSetType*> types;
  for (const DataSetType& t : unit.types) {
    if (!types.emplace(t.name, &t).second) return error = At(t.file, t.line) + "type " + t.name + " declared twice", false;
  }
  std::map<std::string, DOClassDecl*> classes;
  for (DOClassDecl& c : unit.classes) {
    if (c.name == "RootDO" || !classes.emplace(c.name, &c).second)
      return error = At(c.file, c.line) + "class " + c.name + " declared twice", false;
  }
  if (unit.setName.empty() && !unit.kit) return error = "no set declared", false;
  std::set<int> offsets;
  for (DOClassDecl& c : unit.classes) {
    const std::string at = At(c.file, c.line);
    if (c.base != "RootDO" && !classes.count(c.base)) return error = at + "unknown base class " + c.base, false;
    if (unit.kit && !c.code) return error = at + "a kit class names its header (code DIR/NAME.h)", false;
    if (!unit.kit && c.offset < 0) return error = at + "class " + c.name + " has no offset", false;
    if (!unit.kit && (c.offset >= unit.span || !offsets.insert(c.offset).second))
      return error = at + "offset " + std::to_string(c.offset) + " is outside the span or taken", false;
    // The base chain ends at RootDO.
    std::set<std::string> seen{c.name};
    for (const DOClassDecl* b = &c; b->base != "RootDO"; b = classes[b->base]) {
      if (!seen.insert(b->base).second) return error = at + "class " + c.name + " derives from itself", false;
    }
    for (const DataSet& d : c.datasets) {
      const std::string dat = At(c.file, d.line);
      auto t = types.find(d.type);
      if (t == types.end()) return error = dat + "unknown dataset type " + d.type, false;
      if (!d.changed && !d.counted && !d.constant && !d.none) return error = dat + "dataset " + d.name + " names no filter", false;
      if (d.changed && !t->second->changed) return error = dat + d.type + " has no changed flag", false;
      if (d.counted && !t->second->counted) return error = dat + d.type + " has no counters", false;
      if (t->second->extrapolated && (d.changed || d.constant))
        return error = dat + "an extrapolated dataset is counted only", false;
    }
    for (const Method& m : c.methods) {
      for (const Field& a : m.args) {
        if (!a.init.empty()) return error = At(c.file, a.line) + "an argument has no initial value", false;
      }
    }
  }
  // Dataset indexes continue after the base class's.
  std::function<int(DOClassDecl&)> number = [&](DOClassDecl& c) -> int {
    int last = c.base == "RootDO" ? 0 : number(*classes[c.base]);
    for (DataSet& d : c.datasets) {
      if (++last > 255) return 255;
      d.index = static_cast<uint8_t>(last);
    }
    return last;
  };
  for (DOClassDecl& c : unit.classes) {
    if (number(c) >= 255) return error = At(c.file, c.line) + "more than 254 datasets", false;
  }
  for (const Handle& h : unit.handles) {
    if (h.className != "VoiceChannel" && !classes.count(h.className))
      return error = "handle " + h.name + ": unknown class " + h.className, false;
  }
  return true;
}

}  // namespace ddlgen
