#include "world/models/ModelSetStreamer.h"

#include <new>

#include "foundation/DebugOutput.h"
#include "platform/ChunkFileLoader.h"
#include "platform/ResourcePaths.h"
#include "platform/StreamManager.h"
#include "world/models/Model.h"
#include "world/models/ModelManager.h"
#include "world/regions/NamedBigFile.h"

namespace vrk {
namespace {

// A u32 length or count of `unit`-byte items that the chunk must still hold;
// false with a report when it runs past the chunk.
bool ReadLength(ResourceInput& input, uint32_t unit, uint32_t& n, const char* what) {
  n = static_cast<uint32_t>(input.ReadI32());
  if (n <= input.GetLimitRemaining() / unit) return true;
  ReportError("model data: %s of %u runs past its chunk\n", what, n);
  return false;
}

}  // namespace

// ---- model data ----

ModelData::ModelData(Model& model, RenderModel* renderModel, const RefPtr<Pixmap>* textures, int32_t count,
                     ModelSetStreamer* streamer)
    : model_(&model), streamer_(streamer) {
  model.AddUse();
  model.SetRenderModel(renderModel, textures, count);
  if (streamer_ == nullptr) return;
  // Data installed earlier for the model no longer shows and leaves the
  // map to this one.
  ModelData*& slot = streamer_->modelData_[model.GetName()];
  if (slot != nullptr) {
    slot->streamer_ = nullptr;
    slot->installed_ = false;
  }
  slot = this;
}

ModelData::~ModelData() {
  if (streamer_ != nullptr) streamer_->modelData_.erase(model_->GetName());
  model_->RemoveUse();
  if (installed_) model_->DetachRenderModel();
}

// ---- the streamer ----

ModelSetStreamer::ModelSetStreamer(bool disabled) : ::ResourceType("modldata"), disabled_(disabled ? 1 : 0) {}

ModelSetStreamer::~ModelSetStreamer() {
  CloseLoader();
  current_ = nullptr;
  requests_.clear();
  // Model data still held elsewhere no longer reaches the streamer.
  for (auto& [name, data] : modelData_) data->streamer_ = nullptr;
  modelData_.clear();
}

void ModelSetStreamer::CloseLoader() {
  if (ownsLoader_) delete loader_;
  loader_ = nullptr;
  ownsLoader_ = false;
}

bool ModelSetStreamer::IsModelAvailable(const Model& model) {
  return disabled_ != 0 || Find(model.GetName()) != nullptr;
}

String ModelSetStreamer::ModelSetFileName(const String& set) {
  ResourcePaths* paths = GetResourcePaths();
  String path = paths != nullptr ? paths->ResolvePath(2, set.CStr()) : set;
  const char* text = path.CStr();
  // Only a dot of the file's own name starts an extension.
  const char* dot = std::strrchr(text, '.');
  const char* slash = std::strrchr(text, '/');
  if (dot != nullptr && slash != nullptr && dot < slash) dot = nullptr;
  String name = dot != nullptr ? String(text, dot) : path;
  name += "_mdl";
  name += GetBigFileExtension().CStr();
  return name;
}

void ModelSetStreamer::StreamModelSet(const String& set) {
  if (disabled_ != 0) return;
  RefPtr<ModelSetRequest> request(new (kMemModel) ModelSetRequest(set));
  if (!request) return;
  current_ = request;
  requests_.emplace(set, request);
  CloseLoader();
  StreamManager* streams = GetStreamManager();
  if (streams == nullptr) return;
  loader_ = streams->OpenChunkFile(ModelSetFileName(set).CStr());
  ownsLoader_ = loader_ != nullptr;
}

int32_t ModelSetStreamer::UnloadModelSet(const String& set) {
  if (disabled_ != 0) return disabled_;
  const auto at = requests_.find(set);
  if (at == requests_.end()) return disabled_;
  RefPtr<ModelSetRequest> request = at->second;
  requests_.erase(at);
  if (current_ == request) current_ = nullptr;
  return disabled_;
}

int32_t ModelSetStreamer::Update() {
  if (loader_ == nullptr) return 0;
  const int32_t progress = loader_->Step();
  if (loader_->state > ChunkFileLoader::kFinishChunk) {
    CloseLoader();
    current_ = nullptr;
    return 0;
  }
  return progress != 0 ? 1 : 0;
}

RefObject* ModelSetStreamer::Read(ResourceInput& input, const Symbol&) {
  const Symbol name = input.ReadSymbolRaw();
  ModelManager* models = ModelManager::Get();
  Model* model = models != nullptr ? models->FindModel(name) : nullptr;
  uint32_t length = 0;
  if (!ReadLength(input, 1, length, "mesh length") || length == 0) return nullptr;
  MemoryBuffer mesh(length, 16, kMemRModel);
  if (!mesh.HasBlock()) {
    ReportError("model data: no memory for a mesh of %u bytes\n", length);
    return nullptr;
  }
  input.Read(mesh.Data(), length);
  uint32_t count = 0;
  if (!ReadLength(input, 2, count, "texture count")) return nullptr;
  Array<RefPtr<Pixmap>> textures{kMemModel};
  textures.Reserve(static_cast<int32_t>(count));
  for (uint32_t i = 0; i < count; ++i) textures.Add(LookUpModelTexture(input.ReadSymbolRaw()));
  // Data for a model that is not loaded has nowhere to go.
  if (model == nullptr) return nullptr;
  RenderModel* renderModel = CreateTexturedRenderModel(mesh.Data(), length, textures.begin(), textures.GetCount());
  if (renderModel == nullptr) return nullptr;
  auto* data = new (kMemModel) ModelData(*model, renderModel, textures.begin(), textures.GetCount(), this);
  if (data == nullptr) {
    renderModel->Release();
    return nullptr;
  }
  if (current_) current_->GetModelData()[name] = data;
  return data;
}

RefObject* ModelSetStreamer::Find(const Symbol& name) {
  const auto at = modelData_.find(name);
  return at != modelData_.end() ? at->second : nullptr;
}

ModelSetRequest* ModelSetStreamer::GetRequest(const String& set) const {
  const auto at = requests_.find(set);
  return at != requests_.end() ? at->second.Get() : nullptr;
}

}  // namespace vrk
