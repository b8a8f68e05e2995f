#include "facilities/graphic_component.h"

#include "global/core_data.h"

namespace Vrell {
namespace Game {

namespace {
// Per update: the pulse runs from 0 to 1 in 50 updates (1.25 s at 40 updates per second), the
// fade-in completes in 100.
constexpr float animStep = 0.02f;
constexpr float fadeStep = 0.01f;
}  // namespace

float GraphicComponent::anim = 0.0f;
float GraphicComponent::fade = 0.0f;

GraphicComponent::GraphicComponent(const std::string &containerName,
                                   const std::string &instanceName)
    : containerName(containerName), instanceName(instanceName) {
  GraphicComponent::reloadFonts();
}

void GraphicComponent::reloadFonts() {
  const CoreData &coreData = CoreData::getInstance();
  font = coreData.getMenuFontNormal();
  font3D = coreData.getMenuFontNormal3D();
}

void GraphicComponent::init(int newX, int newY, int newW, int newH) {
  x = newX;
  y = newY;
  w = newW;
  h = newH;
}

bool GraphicComponent::isInside(int pointX, int pointY) const {
  return pointX >= x && pointY >= y && pointX <= x + w && pointY <= y + h;
}

bool GraphicComponent::mouseMove(int pointX, int pointY) {
  return visible && enabled && isInside(pointX, pointY);
}

bool GraphicComponent::mouseClick(int pointX, int pointY) {
  return visible && enabled && editable && isInside(pointX, pointY);
}

void GraphicComponent::update() {
  anim += animStep;
  if (anim > 1.0f) anim = 0.0f;
  fade += fadeStep;
  if (fade > 1.0f) fade = 1.0f;
}

bool GraphicButton::mouseMove(int pointX, int pointY) {
  lighted = GraphicComponent::mouseMove(pointX, pointY);
  return lighted;
}

void GraphicLabel::init(int newX, int newY, int newW, int newH, bool newCentered,
                        const Shared::Graphics::Vec3f &newTextColor, bool newWordWrap) {
  GraphicComponent::init(newX, newY, newW, newH);
  centered = newCentered;
  textColor = newTextColor;
  wordWrap = newWordWrap;
}

}  // namespace Game
}  // namespace Vrell
