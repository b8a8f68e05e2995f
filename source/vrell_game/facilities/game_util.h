// The texts that name this build, the network version that peers compare in their handshake,
// the display form of content names, and the two folder look-ups for writable data and core
// data files.
#pragma once

#include <map>
#include <string>

namespace Vrell {
namespace Game {

extern const std::string gameVersion;
extern const std::string sharedLibraryVersion;
// "Rev: " and the source revision number.
extern const std::string revisionText;

// Filled by the start-up ("--load-mod" under "current_mod_name") before other threads start;
// only read after that.
extern std::map<std::string, std::string> customSettings;

std::string getGameVersion();
std::string getRevisionString();
// The compiler's short name, ": " and its version number.
std::string getCompilerVersionText();
// Build date and time in the compiler's forms, as "Jun  6 2013 15:34:44".
std::string getBuildDateTime();
// Peers must produce this text identically: the handshake compares it.
std::string getNetworkVersionWithRevision();
std::string getNetworkVersionWithBuildDate();
std::string getPlatformName();
std::string getCrashDumpFileName();
// Computes every cached version text once; the entry routine calls it before its main routine.
void precomputeVersionTexts();

// "my_map_name" is shown as "My Map Name", "tech(new)" as "Tech(New)".
std::string formatNameForDisplay(std::string name);

// "" when nothing is stored under the key.
std::string getCustomSetting(const std::string &key);

// The writable folder for a path-cache key ("data", "ini", "logs"), else $VRELLHOME, with a
// trailing separator; "" when neither names one.
std::string getReadWriteDataPath(const std::string &lookupKey);

// Where a core data file is read: from the active mod folder when it has the file, else from the
// user-data folder when it has it, else from basePath. With an empty fileName, the first of those
// folders that is set.
std::string resolveCoreDataPath(std::string basePath, const std::string &fileName);

}  // namespace Game
}  // namespace Vrell
