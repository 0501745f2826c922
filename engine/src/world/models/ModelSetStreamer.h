// Model-set streaming: a model's render data may come apart from the model,
// from a model-set bigfile (the set's resolved path without its extension,
// then "_mdl" and the bigfile extension) streamed on request. Each
// "modldata" chunk of such a file installs a render model and textures on a
// model that is loaded already, through a ModelData held by the set's
// request; unloading the set drops the request and its model data, which
// takes the render data off the models again.
//
// "modldata" body (each value aligned to its size): u16 model name symbol;
// u32 mesh length L and L bytes of render model image; u32 texture count N
// and N u16 texture name symbols. L = 0 builds nothing. The body comes from
// files: a length or count past the chunk is reported and builds nothing.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/Containers.h"
#include "foundation/MemCategory.h"
#include "foundation/RefObject.h"
#include "foundation/Singleton.h"
#include "foundation/String.h"
#include "foundation/Symbol.h"
#include "platform/ResourceType.h"
#include "render/textures/PixmapManager.h"
#include "render/models/RenderModel.h"

class ChunkFileLoader;

namespace vrk {

class Model;
class ModelSetStreamer;

// Streamed render data on a model: while it exists, the model shows the
// render model and textures it was made with and counts one more use.
class ModelData : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  // Takes the render model; enters itself in the streamer's map under the
  // model's name.
  ModelData(Model& model, RenderModel* renderModel, const RefPtr<Pixmap>* textures, int32_t count,
            ModelSetStreamer* streamer);
  // Leaves the map, lowers the use count and detaches the render data
  // unless newer data for the model replaced it.
  ~ModelData() override;

  Model* GetModel() const { return model_.Get(); }
  bool IsInstalled() const { return installed_; }

 private:
  friend class ModelSetStreamer;
  RefPtr<Model> model_;
  ModelSetStreamer* streamer_;  // null once replaced or the streamer is gone
  bool installed_ = true;
};

struct StringLess {
  bool operator()(const String& a, const String& b) const { return std::strcmp(a.CStr(), b.CStr()) < 0; }
};

// One streamed set: its name and the model data its file installed.
class ModelSetRequest : public RefObject {
 public:
  static constexpr MemCategory kCategory = kMemModel;
  explicit ModelSetRequest(const String& name) : name_(name) {}

  const String& GetName() const { return name_; }
  Map<Symbol, RefPtr<ModelData>, SymbolIndexLess>& GetModelData() { return data_; }

 private:
  String name_;
  Map<Symbol, RefPtr<ModelData>, SymbolIndexLess> data_{kMemModel};
};

class ModelSetStreamer : public ::ResourceType, public Singleton<ModelSetStreamer> {
 public:
  static constexpr MemCategory kCategory = kMemVrkSys;

  // A disabled streamer streams nothing and reports every model as
  // available.
  explicit ModelSetStreamer(bool disabled);
  // Drops the requests (their model data first) and the open file.
  ~ModelSetStreamer() override;

  virtual bool IsDisabled() const { return disabled_ != 0; }
  // Whether streamed render data for the model is installed.
  virtual bool IsModelAvailable(const Model& model);
  // Starts reading the set's file under a new request, which becomes the
  // current one; a file still open is closed. The requests map keeps the
  // first request of a name.
  virtual void StreamModelSet(const String& set);
  // Drops the set's request and with it its model data. Returns the
  // disabled value.
  virtual int32_t UnloadModelSet(const String& set);
  // Steps the open file: 1 while it makes progress; 0 while it waits, when
  // none is open, and when it has finished (the file is then closed and
  // the current request dropped).
  virtual int32_t Update();
  virtual bool IsStreaming() const { return loader_ != nullptr; }

  // A "modldata" body (the base request runs this once the whole body is
  // buffered): the model data it builds, kept by the current request, or
  // null.
  RefObject* Read(ResourceInput& input, const Symbol& name) override;
  // The model data installed for a model name, or null.
  RefObject* Find(const Symbol& name) override;

  ModelSetRequest* GetRequest(const String& set) const;
  ModelSetRequest* GetCurrentRequest() const { return current_.Get(); }
  int32_t GetRequestCount() const { return static_cast<int32_t>(requests_.size()); }

  // The model-set bigfile of a set: its path of file kind 2 without its
  // extension, then "_mdl" and the bigfile extension.
  static String ModelSetFileName(const String& set);

 private:
  friend class ModelData;
  void CloseLoader();

  uint8_t disabled_;
  Map<Symbol, ModelData*, SymbolIndexLess> modelData_{kMemStlMap};
  Map<String, RefPtr<ModelSetRequest>, StringLess> requests_{kMemStlMap};
  RefPtr<ModelSetRequest> current_;
  bool ownsLoader_ = false;
  ChunkFileLoader* loader_ = nullptr;
};

}  // namespace vrk
