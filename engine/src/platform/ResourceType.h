// Resource types: one object per kind of asset that arrives in chunk files.
// A type is known by its 8-character tag (compared as one 64-bit word), owns
// the loaded resources of its kind, reads one resource from a chunk body and
// finds a loaded one by name. Every type registers itself with the stream
// manager when it is made and leaves the registry when it is destroyed.
//
// A derived type overrides Read (it reads the resource directly from fully
// buffered input and keeps the base BeginLoad) or BeginLoad (it returns its
// own request that works over several steps and keeps the base Read), or
// both. Resources are reference-counted engine objects; callers that keep
// one take a reference.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/ResourceInput.h"
#include "foundation/Symbol.h"
#include "platform/LoadRequest.h"

namespace vrk {
class RefObject;
}  // namespace vrk

class ResourceType {
 public:
  // Copies the first eight characters of tag (NUL-padded) and registers the
  // type with the stream manager. Without a stream manager the type is
  // reported and stays unregistered.
  explicit ResourceType(const char* tag);
  explicit ResourceType(const vrk::ChunkTag& tag);
  ResourceType(const ResourceType&) = delete;
  ResourceType& operator=(const ResourceType&) = delete;

  // Leaves the registry; the resources are the derived type's to free.
  virtual ~ResourceType();
  // The synchronous load: runs the type's own BeginLoad request to its end
  // and returns its result (null when there is no request).
  virtual vrk::RefObject* Read(vrk::ResourceInput& input, const vrk::Symbol& name);
  // A DefaultLoadRequest for (input, name, this type).
  virtual LoadRequest* BeginLoad(vrk::ResourceInput& input, const vrk::Symbol& name);
  // The loaded resource of that name; the base has none.
  virtual vrk::RefObject* Find(const vrk::Symbol& name);

  const vrk::ChunkTag& GetTag() const { return tag_; }
  // True while the type is in the stream manager's registry.
  bool IsRegistered() const;

  // No allocation operators of its own: a type may be a secondary base of
  // a class that brings them.

 private:
  void Register();

  vrk::ChunkTag tag_;
};

// The key derived types build to look a name up in their own maps: the name
// (held) and the type.
struct ResourceName {
  ResourceName() = default;
  ResourceName(const vrk::Symbol& n, ResourceType* t) : name(n), type(t) {}

  bool operator==(const ResourceName& o) const { return name == o.name && type == o.type; }
  bool operator<(const ResourceName& o) const {
    if (name.GetIndex() != o.name.GetIndex()) return name.GetIndex() < o.name.GetIndex();
    return type < o.type;
  }

  vrk::Symbol name;
  ResourceType* type = nullptr;
};
