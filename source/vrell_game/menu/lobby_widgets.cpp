/*
 * Hands a new faction list to the slots and settles which faction, and if need be which team, each
 * slot shows afterwards.
 */
#include "menu/lobby_widgets.h"

#include "facilities/game_util.h"

namespace Vrell {
namespace Game {

namespace {

// The observer team's item, after the eight playing teams.
constexpr const char *observerTeamItem = "9";

}  // namespace

void LobbyWidgets::setFactionItems(const std::vector<std::string> &items, bool keepSelection) {
  const bool observersAllowed = checkBoxAllowObservers.getValue();
  const std::string observer = formatNameForDisplay(observerFaction);
  const int count = static_cast<int>(items.size());
  for (int i = 0; i < slotCount; ++i) {
    GraphicListBox &factions = listBoxFactions[static_cast<std::size_t>(i)];
    GraphicListBox &teams = listBoxTeams[static_cast<std::size_t>(i)];
    // Index and text are read before setItems, since afterwards the list holds the new items.
    const int rememberedIndex = factions.getSelectedItemIndex();
    const std::string rememberedText =
        factions.getItemCount() > 0 ? factions.getSelectedItem() : "";
    factions.setItems(items);
    if (!keepSelection || (!observersAllowed && rememberedText == observer)) {
      // With 3 items the slots 0 to 7 take 0, 1, 2, 0, 1, 2, 0, 1. The items must not be empty, as
      // the wrap divides by their number.
      factions.setSelectedItemIndex(i % count);
      if (rememberedText == observer && factions.getSelectedItem() != observer &&
          teams.getSelectedItem() == observerTeamItem) {
        teams.setSelectedItem("1");
      }
    } else if (rememberedIndex >= 0 && rememberedIndex < count) {
      // The choice is kept by position and not by name.
      factions.setSelectedItemIndex(rememberedIndex);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
