#include "facilities/about_texts.h"

#include "facilities/game_util.h"
#include "global/game_constants.h"
#include "global/lang.h"

namespace Vrell {
namespace Game {

namespace {

constexpr const char *ownershipNotice =
    "Copyright (c) the Korvane developers. Korvane comes with ABSOLUTELY NO WARRANTY.";

struct TeamMember {
  const char *name;
  // A language key.
  const char *role;
};

constexpr TeamMember team[] = {
    {"Edda Marrow", "Programming"},
    {"Tobiah Wrenfield", "SoundAndMusic"},
    {"Ilse Varga", "3dAnd2dArt"},
    {"Oren Castellane", "2dArtAndWeb"},
    {"Mireille Dunhoff", "Animation"},
    {"Kasimir Helle", "3dArt"},
    {"Juno Abernathy", "LinuxPort"},
    {"Sefa Lindqvist", "Korvane3d2dProgramming"},
    {"Anselm Okonkwo", "KorvaneProgramming"},
};
constexpr int teamSize = sizeof(team) / sizeof(team[0]);

const TeamMember *teamMember(int index) {
  return index >= 0 && index < teamSize ? &team[index] : nullptr;
}

// The build date alone: the build date and time without its time.
std::string getBuildDate() {
  const std::string dateTime = getBuildDateTime();
  return dateTime.substr(0, dateTime.rfind(' '));
}

}  // namespace

std::string getAboutText(int index) {
  switch (index) {
    case 0:
      return "Korvane " + gameVersion + " (" + "Shared Library " + sharedLibraryVersion + ")";
    case 1:
      return "Built: " + getBuildDate() + " " + revisionText;
    case 2:
      return ownershipNotice;
    default:
      return "";
  }
}

std::string getAboutContactText(int index) {
  switch (index) {
    // The project has no web site and no chat channel of its own: their lines stay empty rather
    // than send a player to an address that leads nowhere, as does the bug-report line of a build
    // that names no address.
    case 1:
      if (*GameConstants::bugReportAddress == '\0') return "";
      return std::string("Bug reports: ") + " " + GameConstants::bugReportAddress;
    default:
      return "";
  }
}

std::string getTeamMemberName(int index) {
  const TeamMember *member = teamMember(index);
  return member != nullptr ? member->name : "";
}

std::string getTeamMemberRole(int index) {
  const TeamMember *member = teamMember(index);
  return member != nullptr ? Lang::getInstance().get(member->role) : "";
}

}  // namespace Game
}  // namespace Vrell
