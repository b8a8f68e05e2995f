// Port mapping on the player's Internet gateway through UPnP (miniupnpc), so that players on the
// internet can reach a host behind a home router. Everything is process-wide: one gateway, one
// discovery thread at a time, and every request to the gateway serialised.
#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "platform/sdl/mutex.h"

struct SDL_Thread;

namespace Shared {
namespace Platform {

// Told the outcome of a discovery, on the thread that ran it.
class UPNPInitInterface {
 public:
  virtual void UPNPInitStatus(bool result) = 0;
  virtual ~UPNPInitInterface() {}
};

class UPNP_Tools {
 public:
  // The feature switch: false when the player disabled UPnP.
  static std::atomic<bool> isUPNP;
  // A discovery ended with a gateway that has a control URL. Each hosted game clears it to
  // discover afresh.
  static std::atomic<bool> gatewayFound;
  // Guards the discovery thread's handle.
  static Mutex threadLock;
  // Serialises every request to the gateway and guards what discovery learnt about it.
  static Mutex dataLock;

  // One discovery of the gateway (up to 5 seconds); param is the UPNPInitInterface to tell, or
  // null. Returns 1 when a gateway was found, else 0. Shaped as a thread entry: the discovery
  // thread runs it directly.
  static int upnp_init(void *param);
  // Maps ports.first (external) to ports.second (internal) on this machine's LAN address.
  // mutexLock: wait for a running discovery thread first; false on the discovery thread itself.
  static bool upnp_add_redirect(std::pair<int, int> ports, bool mutexLock = true);
  static void upnp_rem_redirect(int ext_port);

  // The list holds (external, internal) pairs one after another; an odd length throws before
  // anything is mapped.
  static void NETaddRedirects(const std::vector<int> &UPNPPortForwardList, bool mutexLock = true);
  static void NETremRedirects(int ext_port);

  // The file server's entry points. Adding discovers on the calling thread while no gateway is
  // known; deleting only deletes.
  static void AddUPNPPortForward(int internalPort, int externalPort);
  static void DeleteUPNPPortForward(int internalPort, int externalPort);

  // Starts a discovery thread that tells the callback, after waiting for the previous one.
  static void startDiscoveryThread(UPNPInitInterface *callback);
  // A host's listening socket goes: after any running discovery has ended, the mapping of its
  // external game port is deleted and the gateway forgotten.
  static void hostGone(int externalPort);
  // Waits for a running discovery thread to end and forgets it.
  static void waitForDiscoveryThread();
  // Forgets the gateway's URLs, when there are any.
  static void freeGatewayUrls();

 private:
  // Guarded by threadLock.
  static SDL_Thread *discoveryThread;
};

}  // namespace Platform
}  // namespace Shared
