// Load requests: the asynchronous read of one resource from a chunk body.
// The chunk-file loader polls GetStatus once a step and takes GetResult once
// the request has finished.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/MemCategory.h"
#include "foundation/Symbol.h"

namespace vrk {
class RefObject;
class ResourceInput;
}  // namespace vrk

class ResourceType;

class LoadRequest {
 public:
  // GetStatus values.
  static constexpr int32_t kWorking = 0;   // did some work, not finished
  static constexpr int32_t kWaiting = 1;   // waiting for data or another system
  static constexpr int32_t kFinished = 2;  // GetResult may be called

  LoadRequest() = default;
  LoadRequest(const LoadRequest&) = delete;
  LoadRequest& operator=(const LoadRequest&) = delete;

  virtual ~LoadRequest();
  virtual int32_t GetStatus() = 0;
  // The resource or null; called once, after GetStatus returned kFinished.
  virtual vrk::RefObject* GetResult() = 0;

  // Requests come from the default allocator (category 0 or the one given);
  // null when it is out of memory.
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, const vrk::MemCategory& category) noexcept;
  static void operator delete(void* p) noexcept;
  static void operator delete(void* p, const vrk::MemCategory&) noexcept;
};

// The request of the base BeginLoad: waits until the whole chunk body is
// buffered, then runs the type's synchronous Read on it.
class DefaultLoadRequest : public LoadRequest {
 public:
  // input and type are not owned; the name is held.
  DefaultLoadRequest(vrk::ResourceInput& input, const vrk::Symbol& name, ResourceType& type);
  ~DefaultLoadRequest() override;

  // kWaiting while fewer bytes are buffered than are left in the input's
  // current limit, else kFinished.
  int32_t GetStatus() override;
  // The type's Read(input, name).
  vrk::RefObject* GetResult() override;

  ResourceType& GetType() const { return *type_; }

 private:
  vrk::ResourceInput* input_;
  vrk::Symbol name_;
  ResourceType* type_;
};

// A request that is finished from the start, for types whose BeginLoad can
// answer at once. It hands its resource over as it is (no reference taken).
class LoadedResource : public LoadRequest {
 public:
  explicit LoadedResource(vrk::RefObject* resource) : resource_(resource) {}

  int32_t GetStatus() override { return kFinished; }
  vrk::RefObject* GetResult() override { return resource_; }

 private:
  vrk::RefObject* resource_;
};
