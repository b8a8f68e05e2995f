// The command panel of the in-game interface: what it shows (title, texts, a progress bar, the
// portraits of the selection and the command images) and its cycle of colours. It holds state
// only; the renderer draws it. Main thread only.
#pragma once

#include <array>
#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class Display {
 public:
  static constexpr int upCellCount = 36;    // portraits of the selection
  static constexpr int downCellCount = 16;  // command images, 4 per row
  static constexpr int colorCount = 9;
  static constexpr int invalidPos = -1;
  // The panel starts with 4 portraits per side of 32 virtual pixels.
  static constexpr int defaultUpCellSideCount = 4;
  static constexpr int defaultUpImageSize = 32;

  Display();

  const std::string &getTitle() const { return title; }
  void setTitle(const std::string &value) { title = value; }
  const std::string &getText() const { return text; }
  void setText(const std::string &value) { text = value; }
  const std::string &getInfoText() const { return infoText; }
  void setInfoText(const std::string &value) { infoText = value; }
  // Percent, or -1 for none.
  int getProgressBar() const { return progressBar; }
  void setProgressBar(int value) { progressBar = value; }

  // Null for an empty cell. An index outside the cells throws korvane_runtime_error.
  Shared::Graphics::Texture2D *getUpImage(int index) const;
  void setUpImage(int index, Shared::Graphics::Texture2D *image);
  Shared::Graphics::Texture2D *getDownImage(int index) const;
  void setDownImage(int index, Shared::Graphics::Texture2D *image);
  bool getDownLighted(int index) const;
  void setDownLighted(int index, bool value);
  int getDownSelectedPos() const { return downSelectedPos; }
  void setDownSelectedPos(int value) { downSelectedPos = value; }
  int getUpCellSideCount() const { return upCellSideCount; }
  int getUpImageSize() const { return upImageSize; }
  void setUpCellLayout(int sideCount, int imageSize) {
    upCellSideCount = sideCount;
    upImageSize = imageSize;
  }

  // The current colour of the cycle; throws "currentColor >= colorCount" for an index outside it.
  Shared::Graphics::Vec4f getColor() const;
  void setCurrentColor(int index) { currentColor = index; }
  void setColor(int index, const Shared::Graphics::Vec4f &value);

 private:
  std::string title;
  std::string text;
  std::string infoText;
  int progressBar = invalidPos;
  std::array<Shared::Graphics::Texture2D *, upCellCount> upImages{};
  std::array<Shared::Graphics::Texture2D *, downCellCount> downImages{};
  std::array<bool, downCellCount> downLighted{};
  int downSelectedPos = invalidPos;
  int upCellSideCount = defaultUpCellSideCount;
  int upImageSize = defaultUpImageSize;
  std::array<Shared::Graphics::Vec4f, colorCount> colors;
  int currentColor = 0;
};

}  // namespace Game
}  // namespace Vrell
