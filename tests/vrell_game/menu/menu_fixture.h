// A data folder of the menus' own: a menu file written from one-line elements with edits (see
// KorvaneTest::withElementEdits), made the data folder while the test runs.
#pragma once

#include <string>
#include <vector>

#include "support/game_settings_fixture.h"
#include "support/test_support.h"

namespace MenuTest {

// The screens' cameras: "test" stands at (1, 2, 3) turned 180 degrees about y.
inline const std::vector<std::string> &menuElements() {
  static const std::vector<std::string> elements{
      "<water value=\"true\" height=\"0.5\"/>", "<fog value=\"true\" density=\"0.02\"/>",
      "<rain value=\"true\"/>",
      "<camera><start-position x=\"0\" y=\"9\" z=\"34\"/><start-rotation x=\"14\" y=\"0\" z=\"0\"/>"
      "<about-position x=\"-15\" y=\"2.5\" z=\"9\"/><about-rotation x=\"6\" y=\"-55\" z=\"0\"/>"
      "<root-position x=\"0\" y=\"5\" z=\"19\"/><root-rotation x=\"12\" y=\"0\" z=\"0\"/>"
      "<config-position x=\"15\" y=\"3.5\" z=\"9\"/><config-rotation x=\"8\" y=\"55\" z=\"0\"/>"
      "<test-position x=\"1\" y=\"2\" z=\"3\"/><test-rotation x=\"0\" y=\"180\" z=\"0\"/>"
      "<half-position x=\"1\" y=\"2\"/><half-rotation x=\"0\" y=\"0\" z=\"0\"/>"
      "</camera>"};
  return elements;
}

inline std::string menuFileText(const std::vector<std::string> &edits = {}) {
  std::string file = "<?xml version=\"1.0\"?>\n<menu>\n";
  for (const std::string &line : KorvaneTest::withElementEdits(menuElements(), edits)) {
    file += line + "\n";
  }
  return file + "</menu>\n";
}

// Writes the menu file under a fresh data folder named after the test and makes it current.
inline std::string useMenuFile(const std::string &name,
                               const std::vector<std::string> &edits = {}) {
  const std::string root = KorvaneTest::scratchDir() + "menu-data/" + name + "/";
  KorvaneTest::writeFile(root + "data/core/menu/menu.xml", menuFileText(edits));
  KorvaneTest::setPathCache("data", root);
  return root;
}

}  // namespace MenuTest
