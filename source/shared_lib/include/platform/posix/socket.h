// A network connection endpoint. So far only the host-name query that the scenario setup needs;
// the connection itself comes with the network transport.
#pragma once

#include <string>

namespace Shared {
namespace Platform {

class Socket {
 public:
  // The local host's name; "" when the system cannot tell it.
  static std::string getHostName();
};

}  // namespace Platform
}  // namespace Shared
