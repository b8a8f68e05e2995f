// The first screen of a normal start, and the screen the shell falls back to after an error with
// nothing to return to. Its texts, pictures, models, music and video come with the readers and
// renderers that show them; until then it shows the frame of every screen: the shell's message
// box and the pointer on a cleared window.
#pragma once

#include "main/program_state.h"

namespace Vrell {
namespace Game {

class Intro : public ProgramState {
 public:
  explicit Intro(Program *program) : ProgramState(program) {}
};

}  // namespace Game
}  // namespace Vrell
