// The headless server's console: command lines read from standard input without ever blocking
// the frame. Input is polled with a zero wait and gathered until a whole line has arrived; an
// unfinished line is never acted on. Once the input ends the console stops reading and the
// server keeps running. Main thread only.
#pragma once

#include <string>

namespace Vrell {
namespace Game {

class HeadlessConsole {
 public:
  explicit HeadlessConsole(int fileDescriptor);

  // Drops whatever input is already waiting.
  void flush();
  // The next complete line, without its line end; false when none has arrived yet.
  bool readLine(std::string &line);
  // False once the input has ended (or cannot be read).
  bool isOpen() const { return open; }

 private:
  // Takes in what is waiting, without blocking; false when nothing was.
  bool fill();

  int fileDescriptor;
  std::string pending;
  bool open;
};

}  // namespace Game
}  // namespace Vrell
