// The base resource type: registration, the synchronous form of a load and
// the default request.
#include "platform/ResourceType.h"

#include <typeinfo>

#include "foundation/DebugOutput.h"
#include "platform/StreamManager.h"

namespace {

// The tag as printable text for reports.
struct TagText {
  explicit TagText(const vrk::ChunkTag& tag) {
    for (int i = 0; i < 8; ++i) {
      const char c = tag.text[i];
      text[i] = c == 0 ? ' ' : (c >= 0x20 && c < 0x7F ? c : '?');
    }
    text[8] = 0;
  }
  char text[9];
};

}  // namespace

ResourceType::ResourceType(const char* tag) : tag_(tag ? tag : "") { Register(); }

ResourceType::ResourceType(const vrk::ChunkTag& tag) : tag_(tag) { Register(); }

void ResourceType::Register() {
  StreamManager* manager = GetStreamManager();
  if (!manager) {
    vrk::ReportError("*** Resource type '%s' created before the stream manager; it is not registered\n",
                     TagText(tag_).text);
    return;
  }
  manager->AddType(this);
}

ResourceType::~ResourceType() {
  if (StreamManager* manager = GetStreamManager()) manager->RemoveType(this);
}

bool ResourceType::IsRegistered() const {
  const StreamManager* manager = GetStreamManager();
  return manager && manager->HasType(this);
}

vrk::RefObject* ResourceType::Read(vrk::ResourceInput& input, const vrk::Symbol& name) {
  LoadRequest* request = BeginLoad(input, name);
  if (!request) return nullptr;
  // Reaching the base Read through the base BeginLoad means the type
  // overrides neither: the default request would call straight back here.
  if (typeid(*request) == typeid(DefaultLoadRequest)) {
    vrk::ReportError("*** Resource type '%s' overrides neither Read nor BeginLoad; '%s' not loaded\n",
                     TagText(tag_).text, name.GetText());
    delete request;
    return nullptr;
  }
  while (request->GetStatus() != LoadRequest::kFinished) {
  }
  vrk::RefObject* result = request->GetResult();
  delete request;
  return result;
}

LoadRequest* ResourceType::BeginLoad(vrk::ResourceInput& input, const vrk::Symbol& name) {
  return new (vrk::kMemVrkSys) DefaultLoadRequest(input, name, *this);
}

vrk::RefObject* ResourceType::Find(const vrk::Symbol&) { return nullptr; }
