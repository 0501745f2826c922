// Region bigfiles for tests: written with the tools' writers and put where a
// load of the region looks for it (the region path with ".rgn" made ".bg2").
// Runs on the test thread; the path is resolved on an EE thread.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/core/Settings.h"
#include "console/sif/Sif.h"
#include "foundation/CommandLine.h"
#include "foundation/String.h"
#include "foundation/SymbolManager.h"
#include "platform/FileSystem.h"
#include "platform/StreamManager.h"
#include "platform/ResourcePaths.h"
#include "support/EeRunner.h"
#include "support/FileServerModule.h"
#include "tools/RegionWriter.h"

namespace worldtest {

// The file system over the test process's disc folder with the resource
// paths and the stream manager, as start-up makes them; Start on the test
// thread, Stop on an EE thread.
inline void StartFilesOnDiscFolder() {
  tools::DiscWriter& folder = test_support::ProcessDiscFolder();
  console::Settings s = console::GetSettings();
  s.discDir = folder.DiscDir();
  s.hostDir = folder.HostDir();
  console::SetSettings(s);
  console::test::RunOnEe([] {
    sceSifInitRpc(0);
    vrk::SymbolManager::Create();
    vrk::CommandLine::Create();
    CreateFileSystem();
    CreateResourcePaths(nullptr);
    CreateStreamManager();
  });
}

inline void StopFiles() {
  DestroyStreamManager();
  DestroyResourcePaths();
  DestroyFileSystem();
  vrk::CommandLine::Destroy();
  vrk::SymbolManager::Release();
}

// Puts the bytes of a region bigfile, whole or spoiled, where the load of
// name looks for it.
inline void PutRegionFileBytes(const std::string& name, const std::vector<uint8_t>& file) {
  std::string path;
  console::test::RunOnEe([&] {
    vrk::String resolved = GetResourcePaths()->ResolvePath(2, name.c_str());
    path = tools::RegionBigFileName(resolved.CStr(), false);
  });
  ASSERT_EQ(path.find(".rgn"), std::string::npos) << path;
  const size_t colon = path.find(':');
  if (colon != std::string::npos) path = path.substr(colon + 1);
  std::string why;
  ASSERT_TRUE(test_support::ProcessDiscFolder().AddHostFile(path, file, &why)) << why;
}

// Writes the resources as name's bigfile; keep: when not 0, the file is cut
// to that many bytes.
inline void PutRegionBigFile(const std::string& name, const std::vector<tools::ChunkFileResource>& resources,
                             size_t keep = 0) {
  std::vector<uint8_t> file;
  std::string why;
  ASSERT_TRUE(tools::WriteRegionBigFile(resources, file, &why)) << why;
  if (keep != 0) file.resize(keep);
  PutRegionFileBytes(name, file);
}

}  // namespace worldtest
