/*
 * Finds an internet gateway through miniupnpc and asks it to forward TCP ports to this machine.
 * Discovery runs in upnp_init, either on the SDL thread begun by startDiscoveryThread or directly
 * inside AddUPNPPortForward, and leaves the gateway's URLs, service data and the LAN address in
 * file-level variables that later requests read under dataLock. On finishing it reports to the
 * callback, if there is one; ServerSocket::UPNPInitStatus then maps the host's ports on that same
 * thread. Requests from other threads join discovery first, so that they see its outcome.
 */
#include "platform/posix/upnp_tools.h"

#include <SDL/SDL.h>
#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/miniwget.h>
#include <miniupnpc/upnpcommands.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Platform {

using Shared::Util::SystemFlags;

std::atomic<bool> UPNP_Tools::isUPNP{true};
// Atomic because it is read without dataLock, while discovery may be setting it on another thread.
std::atomic<bool> UPNP_Tools::gatewayFound{false};
// Guards discoveryThread. It is held while joining, so code running on the discovery thread must
// not take it.
Mutex UPNP_Tools::threadLock(KORVANE_MUTEX_OWNER_ID);
Mutex UPNP_Tools::dataLock(KORVANE_MUTEX_OWNER_ID);
SDL_Thread *UPNP_Tools::discoveryThread = nullptr;

namespace {

// What discovery learnt of the gateway; guarded by UPNP_Tools::dataLock.
UPNPUrls urls;
IGDdatas data;
// This machine's address on the gateway's network; an IPv4 text and its NUL fit.
char lanAddress[16];

// How long discovery waits for gateways to answer the search, in milliseconds.
constexpr int discoveryWaitMillis = 5000;
// Hops of the search datagram: the gateway is the next one, and the library's default is this.
constexpr unsigned char discoveryTtl = 2;
// Shown in the gateway's list of mappings.
constexpr const char *mappingDescription = "Korvane";

bool traceOn() {
  return SystemFlags::isEnabled(SystemFlags::debugNetwork);
}

// Call with dataLock held. After forgetGatewayLocked the pointer is null, so this also tells
// whether discovery has filled in a usable gateway.
bool hasControlUrl() {
  return urls.controlURL != nullptr && urls.controlURL[0] != '\0';
}

// Call with dataLock held. Zeroing after the free makes a second call harmless and turns
// hasControlUrl false.
void forgetGatewayLocked() {
  if (urls.controlURL != nullptr || urls.ipcondescURL != nullptr ||
      urls.controlURL_CIF != nullptr || urls.controlURL_6FC != nullptr ||
      urls.rootdescURL != nullptr) {
    FreeUPNPUrls(&urls);
  }
  std::memset(&urls, 0, sizeof urls);
  std::memset(&data, 0, sizeof data);
}

}  // namespace

// Has the signature SDL wants for a thread function. It holds dataLock through the whole search,
// so a mapping request made meanwhile blocks until the gateway is known or given up.
int UPNP_Tools::upnp_init(void *param) {
  // A cast from void* adjusts nothing, so the caller must have passed exactly a UPNPInitInterface
  // pointer.
  UPNPInitInterface *callback = static_cast<UPNPInitInterface *>(param);
  ScopedMutexLock dataGuard(&dataLock, KORVANE_MUTEX_OWNER_ID);
  forgetGatewayLocked();
  // Read once, so that the trace and the branch below agree even if the setting changes meanwhile.
  const bool enabled = isUPNP;
  KORVANE_TRACE(SystemFlags::debugNetwork, " isUPNP = %d callback = %p\n", enabled,
                static_cast<void *>(callback));

  if (!enabled) {
    if (traceOn()) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork,
                               "UPnP detection routine disabled by user.\n");
    }
  } else {
    if (traceOn()) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork,
                               "Searching for UPnP devices for automatic port forwarding...\n");
    }
    int upnp_error = 0;
    // One search for every kind of device, answered within one wait: the library's gateway
    // search asks for four kinds one after another, each with the whole wait when nobody answers.
    UPNPDev *devlist = upnpDiscoverAll(discoveryWaitMillis, nullptr, nullptr, UPNP_LOCAL_PORT_ANY,
                                       0, discoveryTtl, &upnp_error);
    if (traceOn()) {
      SystemFlags::handleDebug(SystemFlags::debugNetwork,
                               "UPnP discover returned upnp_error = %d.\n", upnp_error);
      SystemFlags::handleDebug(SystemFlags::debugNetwork,
                               "UPnP device search finished devlist = %p.\n",
                               static_cast<void *>(devlist));
    }
    if (devlist == nullptr) {
      if (traceOn())
        SystemFlags::handleDebug(SystemFlags::debugNetwork, "No UPnP devices found.\n");
    } else {
      UPNPDev *dev = nullptr;
      for (UPNPDev *at = devlist; at != nullptr; at = at->pNext) {
        if (traceOn()) {
          SystemFlags::handleDebug(SystemFlags::debugNetwork, "UPnP discover deviceList [%s].\n",
                                   at->st != nullptr ? at->st : "null");
        }
        // The first gateway entry wins; the loop still runs on so that the remaining devices are
        // traced.
        if (dev == nullptr && at->st != nullptr &&
            std::strstr(at->st, "InternetGatewayDevice") != nullptr) {
          dev = at;
        }
      }
      // With no entry naming itself a gateway, the first device that answered is tried instead.
      if (dev == nullptr) dev = devlist;
      if (traceOn()) {
        SystemFlags::handleDebug(SystemFlags::debugNetwork, "UPnP device found: %s %s\n",
                                 dev->descURL != nullptr ? dev->descURL : "",
                                 dev->st != nullptr ? dev->st : "");
      }

      int descXMLsize = 0;
      int statusCode = 0;
      std::memset(lanAddress, 0, sizeof lanAddress);
      // Besides downloading the description, this call writes into lanAddress the local address
      // used to reach the device, which later becomes the target of each mapping.
      char *descXML = static_cast<char *>(miniwget_getaddr(
          dev->descURL, &descXMLsize, lanAddress, sizeof lanAddress, dev->scope_id, &statusCode));
      if (traceOn())
        SystemFlags::handleDebug(SystemFlags::debugNetwork, "LAN address: %s\n", lanAddress);
      // Without a description urls stays zeroed, and the control URL test below leads to the
      // failure report.
      if (descXML != nullptr) {
        parserootdesc(descXML, descXMLsize, &data);
        std::free(descXML);
        GetUPNPUrls(&urls, &data, dev->descURL, dev->scope_id);
      }
      // dev points into this list, so it can be freed only after its last use in GetUPNPUrls.
      freeUPNPDevlist(devlist);

      if (hasControlUrl()) {
        char externalAddress[40] = {};
        UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, externalAddress);
        if (traceOn()) {
          SystemFlags::handleDebug(SystemFlags::debugNetwork,
                                   "UPnP device found at: [%s] callback [%p]\n", externalAddress,
                                   static_cast<void *>(callback));
        }
        gatewayFound = true;
        // The callback maps its ports, and each request takes this lock again.
        dataGuard.release();
        if (callback != nullptr) callback->UPNPInitStatus(true);
        return 1;
      }
    }
  }

  // Reached when UPnP is disabled, nothing answered or no control URL was found. The lock is
  // released here too before the callback runs.
  dataGuard.release();
  if (callback != nullptr) callback->UPNPInitStatus(false);
  return 0;
}

// The pair is external port, then internal port. mutexLock says whether to wait for discovery
// first; it must be false on the discovery thread. Returns false without sending a request when no
// gateway is known.
bool UPNP_Tools::upnp_add_redirect(std::pair<int, int> ports, bool mutexLock) {
  KORVANE_TRACE(SystemFlags::debugNetwork, " upnp_add_redir(%d : %d)\n", ports.first, ports.second);
  // Must come before dataLock is taken: discovery needs that lock to finish, so joining it with
  // the lock held would deadlock.
  if (mutexLock) waitForDiscoveryThread();

  ScopedMutexLock dataGuard(&dataLock, KORVANE_MUTEX_OWNER_ID);
  if (!hasControlUrl()) return false;

  // Some gateways answer a mapping only once they have been asked this.
  char externalAddress[40] = {};
  UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, externalAddress);

  // The library takes ports as decimal text; 16 bytes hold any 32-bit int with its sign and NUL.
  char externalPort[16];
  char internalPort[16];
  std::snprintf(externalPort, sizeof externalPort, "%d", ports.first);
  std::snprintf(internalPort, sizeof internalPort, "%d", ports.second);
  const int result =
      UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, externalPort, internalPort,
                          lanAddress, mappingDescription, "TCP", nullptr, nullptr);
  if (result != UPNPCOMMAND_SUCCESS) {
    KORVANE_TRACE(SystemFlags::debugNetwork, " AddPortMapping(%s, %s, %s) failed\n", externalPort,
                  internalPort, lanAddress);
    return false;
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " AddPortMapping(%s, %s, %s) success\n", externalPort,
                internalPort, lanAddress);
  return true;
}

void UPNP_Tools::upnp_rem_redirect(int ext_port) {
  KORVANE_TRACE(SystemFlags::debugNetwork, " upnp_rem_redir(%d)\n", ext_port);
  waitForDiscoveryThread();

  ScopedMutexLock dataGuard(&dataLock, KORVANE_MUTEX_OWNER_ID);
  const bool verbose = SystemFlags::VERBOSE_MODE_ENABLED;
  if (hasControlUrl()) {
    char externalPort[16];
    std::snprintf(externalPort, sizeof externalPort, "%d", ext_port);
    if (verbose) {
      std::printf("\n\n#1 DEBUGGING urls.controlURL [%s]\n", urls.controlURL);
      std::printf("\n\n#1 DEBUGGING data.first.servicetype [%s]\n", data.first.servicetype);
    }
    // A refused deletion is only printed in verbose mode; the caller is not told.
    const int result = UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, externalPort,
                                              "TCP", nullptr);
    if (verbose) std::printf("\n\nresult = %d\n", result);
  }
  if (verbose) {
    std::printf("\n\n#2 DEBUGGING urls.controlURL [%s]\n",
                urls.controlURL != nullptr ? urls.controlURL : "");
  }
}

// The list is flat, external port then internal port: {8000, 9000, 8001, 9001} maps 8000 to 9000
// and 8001 to 9001. An odd length throws before anything is mapped, an empty list does nothing,
// and one failed mapping does not stop the rest.
void UPNP_Tools::NETaddRedirects(const std::vector<int> &UPNPPortForwardList, bool mutexLock) {
  if (UPNPPortForwardList.size() % 2 != 0) {
    throw korvane_runtime_error("UPNPPortForwardList.size() MUST BE divisable by 2");
  }
  for (std::size_t at = 0; at < UPNPPortForwardList.size(); at += 2) {
    upnp_add_redirect({UPNPPortForwardList[at], UPNPPortForwardList[at + 1]}, mutexLock);
  }
}

void UPNP_Tools::NETremRedirects(int ext_port) {
  upnp_rem_redirect(ext_port);
}

// Takes the internal port first, while the pair handed on has the external one first. If no
// gateway has been found yet, discovery runs on the calling thread and can block it for the whole
// search.
void UPNP_Tools::AddUPNPPortForward(int internalPort, int externalPort) {
  if (!gatewayFound) upnp_init(nullptr);
  if (gatewayFound) upnp_add_redirect({externalPort, internalPort}, true);
}

void UPNP_Tools::DeleteUPNPPortForward(int internalPort, int externalPort) {
  (void)internalPort;  // a mapping is named by its external port alone
  upnp_rem_redirect(externalPort);
}

// Holding threadLock from the join to the creation keeps two callers from both starting a thread.
// The wait takes the lock again, so it has to be re-entrant. The callback is used from the new
// thread and must outlive it; if creation fails it is never called.
void UPNP_Tools::startDiscoveryThread(UPNPInitInterface *callback) {
  ScopedMutexLock threadGuard(&threadLock, KORVANE_MUTEX_OWNER_ID);
  waitForDiscoveryThread();
  discoveryThread = SDL_CreateThread(upnp_init, static_cast<void *>(callback));
  if (discoveryThread == nullptr) {
    SystemFlags::handleDebug(SystemFlags::debugError, "UPnP discovery thread not started: %s\n",
                             SDL_GetError());
  }
}

// The order matters: discovery must end before its result is used, and the mapping is removed
// while the control URL still exists.
void UPNP_Tools::hostGone(int externalPort) {
  waitForDiscoveryThread();
  if (gatewayFound) NETremRedirects(externalPort);
  freeGatewayUrls();
}

void UPNP_Tools::waitForDiscoveryThread() {
  ScopedMutexLock threadGuard(&threadLock, KORVANE_MUTEX_OWNER_ID);
  if (discoveryThread != nullptr) {
    SDL_WaitThread(discoveryThread, nullptr);
    // A finished thread may be joined only once; null makes later waits return at once.
    discoveryThread = nullptr;
  }
}

void UPNP_Tools::freeGatewayUrls() {
  ScopedMutexLock dataGuard(&dataLock, KORVANE_MUTEX_OWNER_ID);
  forgetGatewayLocked();
}

// The UPnP side of a hosting ServerSocket

void ServerSocket::NETdiscoverUPnPDevices() {
  KORVANE_TRACE(SystemFlags::debugNetwork, " UPNP - Start\n");
  // The callback pointer must be the interface's own, not the socket's: the interface is not
  // the socket's first base.
  UPNP_Tools::startDiscoveryThread(static_cast<UPNPInitInterface *>(this));
}

// Maps the game port, the FTP port and one further port per player slot: with ftpServerPort 100
// and maxPlayerSlots 4, ports 100 to 104 are each mapped to themselves.
void ServerSocket::UPNPInitStatus(bool result) {
  KORVANE_TRACE(SystemFlags::debugNetwork, " result = %d\n", result);
  if (!result) return;
  std::vector<int> UPNPPortForwardList{externalPort, listenPort, ftpServerPort, ftpServerPort};
  for (int clientIndex = 1; clientIndex <= maxPlayerSlots; ++clientIndex) {
    UPNPPortForwardList.push_back(ftpServerPort + clientIndex);
    UPNPPortForwardList.push_back(ftpServerPort + clientIndex);
  }
  // On the discovery thread itself, which must not wait for its own end.
  UPNP_Tools::NETaddRedirects(UPNPPortForwardList, false);
}

}  // namespace Platform
}  // namespace Shared
