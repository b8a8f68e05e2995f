/*
 * Prints the game settings and the key bindings as two lists that share one column layout. The
 * filter is read once, both lists are measured together, and each is then printed with that common
 * width, so the values of both reports line up. An empty filter means no filtering: readFilter
 * returns it for a missing or empty list, and isShown then accepts every name. Measuring and
 * printing both ask isShown, so a long name that is filtered out does not widen the column.
 */
#include "main/settings_report.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "global/config.h"
#include "main/command_line.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

namespace {

using PropertyVector = Shared::Util::Properties::PropertyVector;

// Shown as stars: the settings report is often pasted into bug reports.
constexpr const char *maskedProperty = "TranslationGetURLPassword";
constexpr const char *maskedValue = "*****";
// Values line up on the terminal's tab stops.
constexpr std::size_t tabWidthColumns = 8;

// The trimmed items of the first "--show-ini-settings=" argument; none when it is absent or has
// nothing after the "=".
std::vector<std::string> readFilter(int argc, char **argv) {
  std::vector<std::string> filter;
  int index = -1;
  if (!findCommandArgument(argc, argv, "--show-ini-settings=", &index)) return filter;
  std::vector<std::string> pieces;
  Shared::PlatformCommon::splitByDelimiter(argv[index], pieces, "=");
  // With nothing after the "=" the filter stays empty, so the whole report is shown rather than
  // none of it.
  if (pieces.size() < 2 || pieces[1].empty()) return filter;
  std::vector<std::string> items;
  Shared::PlatformCommon::splitByDelimiter(pieces[1], items, ",");
  for (const std::string &item : items) filter.push_back(Shared::Util::trim(item, " "));
  return filter;
}

bool isShown(const std::vector<std::string> &filter, const std::string &name) {
  return filter.empty() || std::find(filter.begin(), filter.end(), name) != filter.end();
}

// The tab stops that the widest shown name needs, counting the tab after it.
int reportWidthTabs(const std::vector<std::string> &filter,
                    const std::vector<const PropertyVector *> &lists) {
  int width = 1;
  for (const PropertyVector *list : lists) {
    for (const auto &[name, value] : *list) {
      if (!isShown(filter, name)) continue;
      // Rounds the name up to whole tab stops and adds one: 8 characters give (8 + 7) / 8 + 1 = 2,
      // and 9 characters give 3.
      const int tabs = static_cast<int>((name.size() + tabWidthColumns - 1) / tabWidthColumns) + 1;
      width = std::max(width, tabs);
    }
  }
  return width;
}

void printProperties(const std::vector<std::string> &filter, const PropertyVector &properties,
                     int widthTabs, bool maskSecrets) {
  for (const auto &[name, value] : properties) {
    if (!isShown(filter, name)) continue;
    std::printf("Property Name [%s]", name.c_str());
    // The fixed text around the name fills 16 columns, exactly two tab stops, so only the name's
    // length matters. With a width of 3, a name of 3 characters gets 2 tabs and names of 8 or 9
    // get 1; all three values start at column 32.
    const int tabs = widthTabs - (static_cast<int>(name.size() / tabWidthColumns) + 1);
    for (int i = 0; i < tabs; ++i) std::printf("\t");
    const bool masked = maskSecrets && name == maskedProperty;
    std::printf("Value [%s]\n", masked ? maskedValue : value.c_str());
  }
}

}  // namespace

void printIniSettingsReport(int argc, char **argv, const Config &gameSettings,
                            const Config &keyBindings) {
  if (!findCommandArgument(argc, argv, "--show-ini-settings")) return;

  const std::vector<std::string> filter = readFilter(argc, argv);
  if (!filter.empty()) {
    std::printf("Filtering properties and only looking for the following:\n");
    for (const std::string &item : filter) std::printf("%s\n", item.c_str());
  }

  const PropertyVector settings = gameSettings.getMergedProperties();
  const PropertyVector keys = keyBindings.getMergedProperties();
  // The width is taken over both lists before either is printed. The call gets pointers, so the
  // lists are held in locals.
  const int widthTabs = reportWidthTabs(filter, {&settings, &keys});

  std::printf("\nMain settings report\n");
  std::printf("====================\n");
  printProperties(filter, settings, widthTabs, true);

  std::printf("\n\nMain key binding settings report\n");
  std::printf("====================================\n");
  printProperties(filter, keys, widthTabs, false);
}

}  // namespace Game
}  // namespace Vrell
