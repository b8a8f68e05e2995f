// The receiver of a text prompt opened on the chat line: it gets the text once the player
// enters it or cancels.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class CustomInputCallbackInterface {
 public:
  virtual ~CustomInputCallbackInterface() = default;
  virtual void processInputText(const std::string &text, bool cancelled) = 0;
};

}  // namespace Game
}  // namespace Vrell
