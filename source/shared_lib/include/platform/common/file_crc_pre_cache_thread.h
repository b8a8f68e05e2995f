// Fills the folder-tree checksum caches (memory and cache files) of every tech tree and faction
// in the background after start-up, so that a lobby comparing content with its peers finds the
// answers ready. One object runs as the controller: it lists the tech trees, the default pack
// (the caller's) first, splits them over at most three workers (further objects of this class,
// started one after another with a pause between) and waits for them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/common/base_thread.h"

namespace Shared {
namespace Graphics {
class Texture;
}
namespace PlatformCommon {

// The match-play screen preloads the faction logos of a tech tree through it.
class FileCRCPreCacheThreadCallbackInterface {
 public:
  virtual std::vector<Shared::Graphics::Texture *> prepareFactionPreviewTextures(
      const std::string &techName) = 0;
  virtual ~FileCRCPreCacheThreadCallbackInterface() {}
};

class FileCRCPreCacheThread : public BaseThread {
 public:
  // The controller; setTechDataPaths gives it the tech-tree root folders before start.
  FileCRCPreCacheThread();
  // A worker for the named tech trees (the controller creates these).
  FileCRCPreCacheThread(const std::vector<std::string> &techDataPaths,
                        const std::vector<std::string> &workerThreadTechPaths,
                        FileCRCPreCacheThreadCallbackInterface *processTechCB);
  // Stops the body, and a controller's workers with it, before the members go.
  ~FileCRCPreCacheThread() override;

  void execute() override;
  // This thread never marks a task as executing, so the answer is always true.
  bool canShutdown(bool deleteSelfIfShutdownDelayed = false) override;

  void setTechDataPaths(const std::vector<std::string> &techDataPaths);
  // The tree that the controller processes first (the one a new player's first game uses, whose
  // checksum is needed first); none when empty.
  void setDefaultTechPack(const std::string &name) { defaultTechPack = name; }

 private:
  void runController();
  void runWorker();
  void waitForWorkers();

  std::vector<std::string> techDataPaths;
  std::string defaultTechPack;
  // Empty for the controller: that is how an object knows its role.
  std::vector<std::string> workerThreadTechPaths;
  // Not owned; handed on to the workers.
  FileCRCPreCacheThreadCallbackInterface *processTechCB;
  // Only the controller's body and its destructor touch the workers.
  std::vector<std::unique_ptr<FileCRCPreCacheThread> > preCacheWorkerThreadList;
};

}  // namespace PlatformCommon
}  // namespace Shared
