// The join save from a hostile host: the packed saved game a player fetches to join a running
// match, unpacked as the client lobby unpacks it (with the game's bound on its size), and the
// saved document rewritten for the joining player's slot as the match's load does.
//
// The valid save is made when the fuzzer starts by the world-run tool's match, with the root and
// the interface's selection that the game's own save adds, so that it has the format of the code
// being fuzzed. The input:
//   byte 0: bit 0 the form (0: the rest is the packed save from the host; 1: the valid save with
//   one change, as the saved world's target makes it); byte 1: the joining player's slot (signed,
//   as the host's settings may name any); byte 2: the faction count of the host's settings (0 to
//   8); for a changed save, bytes 3-7: the change, the kind and which one of it (see the saved
//   world's target); the rest: the packed save, or the attribute's new text.
// A refused save ends with the project's error and leaves no file behind but the fetched one; no
// file is written outside the client's own folder. Anything else is a finding. The process works
// in an empty folder of its own, where a write to a relative path would show: the corpus folders
// and the artifact prefix must be given as absolute paths (scripts/fuzz gives them so).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "facilities/game_util.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "game/saved_game_bounds.h"
#include "platform/common/compression_tool.h"
#include "platform/common/korvane_runtime_error.h"
#include "saved_text.h"
#include "util/properties.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "xml/xml_parser.h"

namespace {

using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

constexpr std::size_t headerBytes = 3;
constexpr std::size_t changeHeaderBytes = 5;
constexpr int savedAtFrame = 10;
// The client lobby's names for the fetched and the unpacked save.
constexpr const char *archiveName = "korvane-saved-client.zip";
constexpr const char *gameName = "korvane-saved-client.xml";

KorvaneFuzz::SaveIndex *save = nullptr;
std::string clientFolder;   // where the lobby fetches and unpacks
std::string workingFolder;  // the process's current folder: a relative write would land here

WorldRunOptions matchOptions() {
  WorldRunOptions options = KorvaneFuzz::packMatchOptions("economy");
  options.networkMatch = true;
  return options;
}

// The economy match at its save frame, saved as the game saves a match for a newcomer.
std::string makeJoinSave() {
  WorldRunMatch match(matchOptions());
  KorvaneWorldRun::placeEconomyBuildings(match.world());
  for (int frame = 1; frame <= savedAtFrame; ++frame) {
    match.step();
    if (frame == 1) KorvaneWorldRun::giveEconomyOrders(match.world());
  }
  XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("korvane-saved-game");
  XmlNode *root = tree.getRootNode();
  root->addAttribute("version", Vrell::Game::getGameVersion());
  XmlNode *gameNode = root->addChild("Game");
  match.world().saveGame(gameNode);
  XmlNode *selection = gameNode->addChild("Gui")->addChild("Selection");
  selection->addAttribute("factionIndex", "0");
  selection->addAttribute("teamIndex", "0");
  const std::string path = KorvaneFuzz::scratchFolder() + "join-save.xml";
  tree.save(path);
  return KorvaneFuzz::readFile(path);
}

std::set<std::string> entriesOf(const std::string &folder) {
  std::set<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void expectEntries(const std::string &folder, const std::set<std::string> &expected,
                   const char *when) {
  if (entriesOf(folder) != expected) {
    std::string found;
    for (const std::string &name : entriesOf(folder)) found += " " + name;
    KorvaneFuzz::finding(std::string(when) + ": " + folder + " holds" + found);
  }
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) KorvaneFuzz::finding("cannot write " + path);
}

// The host's settings as the client holds them: the match's, with the faction count the host
// names; the joining player's slot is its own.
Vrell::Game::GameSettings hostSettings(int factionCount) {
  Vrell::Game::GameSettings settings = KorvaneWorldRun::matchSettings(matchOptions());
  settings.setFactionCount(factionCount);
  return settings;
}

// The document loaded as the game loads a saved game (measured against the bounds first) and
// rewritten for the player's slot; a document the rewrite takes must come
// out naming that player's faction as this peer's, and only it.
void rewriteForJoin(const std::string &path, int playerIndex, int factionCount) {
  Vrell::Game::checkSavedGameBounds(path);
  XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.load(path, Shared::Util::Properties::buildTagReplacementMap(), false, true);
  XmlNode *root = tree.getRootNode();
  if (root->hasOwnChild("korvane-saved-game")) root = root->getChild("korvane-saved-game");
  XmlNode *gameNode = root->getChild("Game");
  Vrell::Game::GameSettings settings = hostSettings(factionCount);
  Vrell::Game::Game::rewriteSavedGameForJoin(gameNode, settings, playerIndex);
  const auto factionNodes = gameNode->getChild("World")->getChildList("Faction");
  for (int i = 0; i < factionCount; ++i) {
    const bool joined = settings.getStartLocationIndex(i) == playerIndex;
    const std::string mark =
        factionNodes[static_cast<std::size_t>(i)]->getAttribute("thisFaction")->getValue();
    if (mark != (joined ? "1" : "0")) {
      KorvaneFuzz::finding("faction " + std::to_string(i) + " marked [" + mark + "] for slot " +
                           std::to_string(playerIndex));
    }
    if (joined && settings.getThisFactionIndex() != i) {
      KorvaneFuzz::finding("the joined faction is not this peer's");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  save = new KorvaneFuzz::SaveIndex(KorvaneFuzz::indexSave(makeJoinSave()));
  clientFolder = KorvaneFuzz::scratchFolder() + "client/";
  workingFolder = KorvaneFuzz::scratchFolder() + "working/";
  std::filesystem::create_directories(clientFolder);
  std::filesystem::create_directories(workingFolder);
  if (chdir(workingFolder.c_str()) != 0) KorvaneFuzz::finding("cannot enter " + workingFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < headerBytes) return 0;
  const bool changed = (data[0] & 1) != 0;
  const int playerIndex = static_cast<int8_t>(data[1]);
  const int factionCount = data[2] % (Vrell::Game::GameSettings::maxSlots + 1);
  const std::string archive = clientFolder + archiveName;
  const std::string game = clientFolder + gameName;
  std::filesystem::remove(game);
  std::filesystem::remove(archive);

  if (changed) {
    if (size < headerBytes + changeHeaderBytes) return 0;
    const uint8_t *change = data + headerBytes;
    writeFile(game, KorvaneFuzz::changedSave(
                        *save, change[0] % 3, static_cast<std::size_t>(change[1] | change[2] << 8),
                        static_cast<std::size_t>(change[3] | change[4] << 8),
                        change + changeHeaderBytes, size - headerBytes - changeHeaderBytes));
  } else {
    writeFile(archive,
              std::string(reinterpret_cast<const char *>(data + headerBytes), size - headerBytes));
    // The lobby's unpack, with the game's bound on the expanded size.
    const bool unpacked = Shared::PlatformCommon::extractFileFromZip(archive, game);
    if (!unpacked) {
      expectEntries(clientFolder, {archiveName}, "a refused unpack");
      expectEntries(workingFolder, {}, "a refused unpack");
      return 0;
    }
    expectEntries(clientFolder, {archiveName, gameName}, "an unpack");
  }

  try {
    rewriteForJoin(game, playerIndex, factionCount);
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  // The rewrite happens in memory: the folders hold what they held.
  const std::set<std::string> unpackedEntries =
      changed ? std::set<std::string>{gameName} : std::set<std::string>{archiveName, gameName};
  expectEntries(clientFolder, unpackedEntries, "a rewrite");
  expectEntries(workingFolder, {}, "a rewrite");
  return 0;
}
