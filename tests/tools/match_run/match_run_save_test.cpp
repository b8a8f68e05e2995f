// The match tool's saved games and replays, each run a process of its own in a working folder of
// its own, inside the test program's own network namespace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/content_pack.h"
#include "support/network_namespace.h"
#include "support/test_support.h"

namespace {

using testing::HasSubstr;

struct ToolRun {
  int status = -1;
  std::vector<std::string> frames;  // the "frame F world W ai A" lines
  std::string savedPath;            // from the "saved <path> at frame F" line
  std::string out;
  std::string err;
};

// The tool in folder with the data root and arguments; folder is made when missing.
ToolRun runTool(const std::string &folder, const std::string &arguments) {
  std::filesystem::create_directories(folder);
  const std::string command = "cd '" + folder +
                              "' && '" KORVANE_BINARY_DIR "/tools/korvane_match_run' --data='" +
                              KorvaneTest::contentRoot() + "' " + arguments + " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ToolRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = KorvaneTest::readFile(folder + "/out.txt");
  run.err = KorvaneTest::readFile(folder + "/err.txt");
  std::istringstream lines(run.out);
  const std::regex saved("saved (.*) at frame [0-9]+");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (line.rfind("frame ", 0) == 0) run.frames.push_back(line);
    if (std::regex_match(line, match, saved)) run.savedPath = match[1];
  }
  return run;
}

// The lines of frames after `after` up to `last`.
std::vector<std::string> linesBetween(const std::vector<std::string> &lines, int after, int last) {
  std::vector<std::string> result;
  for (const std::string &line : lines) {
    const int frame = std::stoi(line.substr(6));
    if (frame > after && frame <= last) result.push_back(line);
  }
  return result;
}

// The world digests alone: a replay's computer players idle while it plays.
std::vector<std::string> worldDigests(const std::vector<std::string> &lines) {
  std::vector<std::string> result;
  for (const std::string &line : lines) result.push_back(line.substr(0, line.find(" ai ")));
  return result;
}

const std::string duel = "--settings='" + KorvaneTest::fixturePath("match/cpu_duel.kvg") + "'";

std::string folder(const std::string &name) {
  return KorvaneTest::scratchDir() + "match-save/" + name;
}

TEST(MatchRunSaveTest, AMatchSavedAfterATickFrameResumesInANewProcessAsIfUninterrupted) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const ToolRun whole = runTool(folder("whole"), duel + " --frames=3600");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(whole.frames.size(), 36u);

  const ToolRun saving = runTool(folder("saving"), duel + " --frames=1500 --save-at=1200");
  ASSERT_EQ(saving.status, 0) << saving.err;
  EXPECT_EQ(saving.frames, linesBetween(whole.frames, 0, 1500)) << "saving changes nothing";
  EXPECT_THAT(saving.savedPath,
              testing::MatchesRegex(".*/saved/korvane-saved_[0-9]{8}_[0-9]{6}\\.xml"));
  EXPECT_TRUE(std::filesystem::exists(saving.savedPath));
  EXPECT_FALSE(std::filesystem::exists(saving.savedPath + ".replay")) << "nothing was recorded";

  const ToolRun resumed =
      runTool(folder("resumed"), "--resume='" + saving.savedPath + "' --frames=3600");
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.frames, linesBetween(whole.frames, 1200, 3600));
}

// A recorded run gives its setup; commands are added as a peer's would arrive, and the replay's
// own recording, replayed again, must reproduce that replay's world.
TEST(MatchRunSaveTest, AReplayPlaysItsRecordedCommandsAtTheirFramesAndRecordsThemAgain) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const ToolRun recorded =
      runTool(folder("recorded"), duel + " --frames=2400 --record --save-at=2400");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string replayFile = recorded.savedPath + ".replay";
  std::string replay = KorvaneTest::readFile(replayFile);
  EXPECT_THAT(replay, HasSubstr("<GameSettings "));
  EXPECT_THAT(replay, HasSubstr("LastWorldFrameCount=\"2400\""));

  // The computer players' own orders, replayed while they idle, give their world up to the last.
  const std::regex commandFrame("worldFrameCount=\"([0-9]+)\"");
  int lastCommand = -1;
  int commands = 0;
  for (auto it = std::sregex_iterator(replay.begin(), replay.end(), commandFrame);
       it != std::sregex_iterator(); ++it) {
    lastCommand = std::max(lastCommand, std::stoi((*it)[1]));
    ++commands;
  }
  ASSERT_GT(commands, 0) << "the computer players gave orders";
  const ToolRun replayed =
      runTool(folder("replayed"), "--replay='" + recorded.savedPath + "' --frames=2400");
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(worldDigests(linesBetween(replayed.frames, 0, lastCommand)),
            worldDigests(linesBetween(recorded.frames, 0, lastCommand)));

  // Unit 0 (the first tinker of faction 0) walks at frame 300 and again at frame 700; its move is
  // command 1 of its type.
  const auto move = [](int frame, int x, int y) {
    return "<NetworkCommand networkCommandType=\"0\" unitId=\"0\" unitTypeId=\"-1\" "
           "commandTypeId=\"1\" positionX=\"" +
           std::to_string(x) + "\" positionY=\"" + std::to_string(y) +
           "\" targetId=\"-1\" wantQueue=\"0\" fromFactionIndex=\"0\" "
           "unitFactionUnitCount=\"0\" unitFactionIndex=\"0\" commandStateType=\"0\" "
           "commandStateValue=\"-1\" unitCommandGroupId=\"-1\" worldFrameCount=\"" +
           std::to_string(frame) + "\"/>";
  };
  // Records run in file order once due: each goes before the first recorded later than it.
  const auto insertAt = [&replay](int frame, const std::string &added) {
    const std::regex later("<NetworkCommand [^>]*worldFrameCount=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(replay.begin(), replay.end(), later);
         it != std::sregex_iterator(); ++it) {
      if (std::stoi((*it)[1]) > frame) {
        replay.insert(static_cast<std::size_t>(it->position()), added);
        return;
      }
    }
    replay.insert(replay.find("</Game>"), added);
  };
  insertAt(300, move(300, 40, 60));
  insertAt(700, move(700, 20, 40));
  const std::string edited = folder("edited") + "/match.xml";
  std::filesystem::create_directories(folder("edited"));
  KorvaneTest::writeFile(edited + ".replay", replay);

  const ToolRun played =
      runTool(folder("played"), "--replay='" + edited + "' --frames=1000 --record --save-at=1000");
  ASSERT_EQ(played.status, 0) << played.err;
  ASSERT_EQ(played.frames.size(), 10u);
  const std::vector<std::string> plain = linesBetween(recorded.frames, 0, 1000);
  // The first command runs after the world update of frame 300, before its line.
  EXPECT_EQ(worldDigests(linesBetween(played.frames, 0, 299)),
            worldDigests(linesBetween(plain, 0, 299)));
  EXPECT_NE(worldDigests(played.frames).back(), worldDigests(plain).back()) << "the tinker moved";
  const std::string again = KorvaneTest::readFile(played.savedPath + ".replay");
  EXPECT_THAT(again, HasSubstr("worldFrameCount=\"300\""));
  EXPECT_THAT(again, HasSubstr("worldFrameCount=\"700\""));

  const ToolRun replayedAgain =
      runTool(folder("again"), "--replay='" + played.savedPath + "' --frames=700");
  ASSERT_EQ(replayedAgain.status, 0) << replayedAgain.err;
  EXPECT_EQ(worldDigests(replayedAgain.frames), worldDigests(linesBetween(played.frames, 0, 700)));
}

// A whole match, recorded until it is decided, replays to the same world up to its last command.
TEST(MatchRunSaveTest, ADecidedMatchRecordedToItsEndReplaysItsWorld) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string mega =
      "--settings='" + KorvaneTest::fixturePath("match/mega_brine_vs_easy_ember.kvg") + "'";
  const ToolRun recorded = runTool(folder("mega"), mega + " --frames=72000 --record --save-at=end");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ASSERT_THAT(recorded.out, HasSubstr("\ndecided at frame "));
  const std::string replay = KorvaneTest::readFile(recorded.savedPath + ".replay");
  const std::regex commandFrame("worldFrameCount=\"([0-9]+)\"");
  int lastCommand = -1;
  for (auto it = std::sregex_iterator(replay.begin(), replay.end(), commandFrame);
       it != std::sregex_iterator(); ++it) {
    lastCommand = std::max(lastCommand, std::stoi((*it)[1]));
  }
  ASSERT_GT(lastCommand, 0);
  const ToolRun replayed =
      runTool(folder("mega-replayed"),
              "--replay='" + recorded.savedPath + "' --frames=" + std::to_string(lastCommand));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  const std::vector<std::string> expected =
      worldDigests(linesBetween(recorded.frames, 0, lastCommand));
  ASSERT_GT(expected.size(), 100u);
  EXPECT_EQ(worldDigests(linesBetween(replayed.frames, 0, lastCommand)), expected);
}

TEST(MatchRunSaveTest, DamagedReplaysDropTheirStrayRecordsOrEndWithAnError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const ToolRun recorded = runTool(folder("source"), duel + " --frames=100 --record --save-at=end");
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_THAT(recorded.out, HasSubstr(" at frame 100\n")) << "saved where the run stops";
  // The computer players' own orders go: each case adds the records it is about.
  const std::string replay =
      std::regex_replace(KorvaneTest::readFile(recorded.savedPath + ".replay"),
                         std::regex("<NetworkCommand [^>]*/>"), "");
  const auto record = [](const std::string &kind, const std::string &unitId, int frame) {
    return "<NetworkCommand networkCommandType=\"" + kind + "\" unitId=\"" + unitId +
           "\" unitTypeId=\"1\" commandTypeId=\"0\" positionX=\"0\" positionY=\"0\" "
           "targetId=\"0\" wantQueue=\"0\" fromFactionIndex=\"0\" "
           "unitFactionUnitCount=\"0\" unitFactionIndex=\"0\" commandStateType=\"0\" "
           "commandStateValue=\"0\" unitCommandGroupId=\"-1\" worldFrameCount=\"" +
           std::to_string(frame) + "\"/>";
  };
  const auto withRecord = [&replay, &record](const std::string &kind, const std::string &unitId) {
    std::string text = replay;
    text.insert(text.find("</Game>"), record(kind, unitId, 40));
    return text;
  };
  struct Case {
    const char *name;
    std::string text;
    int status;
    const char *error;
  };
  const std::vector<Case> cases = {
      // A vote nobody asked for, and a team switch of a faction that is not there.
      {"vote", withRecord("4", "1"), 0, ""},
      {"faction20", withRecord("3", "20"), 0, ""},
      {"cut", replay.substr(0, replay.size() / 2), 1, "korvane_match_run: "},
      {"notanumber", withRecord("x", "1"), 1, "networkCommandType"},
      // Nobody on a headless host resumes a paused match: the run would never end.
      {"pause", withRecord("5", "1"), 1, "The match is paused at frame 40"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = folder(c.name) + "/match.xml";
    std::filesystem::create_directories(folder(c.name));
    KorvaneTest::writeFile(file + ".replay", c.text);
    const ToolRun run = runTool(folder(c.name), "--replay='" + file + "' --frames=200");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_THAT(run.err, testing::Not(HasSubstr("Stack Trace")));
    EXPECT_EQ(run.frames.size(), c.status == 0 ? 2u : 0u);
  }

  // Records out of frame order: the late one waits for the one before it, and each runs once.
  std::string unordered = replay;
  unordered.insert(unordered.find("</Game>"), record("4", "1", 150) + record("4", "0", 40));
  std::filesystem::create_directories(folder("unordered"));
  KorvaneTest::writeFile(folder("unordered") + "/match.xml.replay", unordered);
  const ToolRun run = runTool(folder("unordered"), "--replay='" + folder("unordered") +
                                                       "/match.xml' --frames=200 --record "
                                                       "--save-at=end");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string again = KorvaneTest::readFile(run.savedPath + ".replay");
  const std::regex frames("worldFrameCount=\"([0-9]+)\"");
  std::vector<std::string> executed;
  for (auto it = std::sregex_iterator(again.begin(), again.end(), frames);
       it != std::sregex_iterator(); ++it) {
    executed.push_back((*it)[1]);
  }
  EXPECT_THAT(executed, testing::ElementsAre("150", "150"));
}

TEST(MatchRunSaveTest, AMatchSavedWhilePausedEndsTheResumedRunWithAnError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const ToolRun saving = runTool(folder("pausing"), duel + " --frames=100 --save-at=end");
  ASSERT_EQ(saving.status, 0) << saving.err;
  std::string text = KorvaneTest::readFile(saving.savedPath);
  const std::size_t at = text.find("paused=\"0\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 10, "paused=\"1\"");
  const std::string paused = KorvaneTest::writeFile(folder("pausing") + "/paused.xml", text);

  const ToolRun resumed = runTool(folder("paused"), "--resume='" + paused + "' --frames=200");
  EXPECT_EQ(resumed.status, 1);
  EXPECT_THAT(resumed.err, HasSubstr("The match is paused at frame 100"));
  EXPECT_TRUE(resumed.frames.empty());
}

TEST(MatchRunSaveTest, BadSaveArgumentsEndWithOneAndTheError) {
  KORVANE_REQUIRE_OWN_NETWORK();
  struct Case {
    std::string arguments;
    std::string error;
  };
  for (const Case &c :
       {Case{duel + " --frames=100 --save-at=soon", "Invalid frame to save at [soon]"},
        Case{"--resume=a.xml --replay=b.xml --frames=100", "exclude each other"},
        Case{"--resume=" + folder("none.xml") + " --frames=100", "none.xml"}}) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = runTool(folder("bad"), c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    EXPECT_TRUE(run.frames.empty());
  }
}

// The peak resident memory in kilobytes of the tool resuming path, which must fail with error.
long peakKilobytesOfRefusedResume(const std::string &name, const std::string &path,
                                  const std::string &error) {
  const std::string dir = folder(name);
  std::filesystem::create_directories(dir);
  const std::string command =
      "cd '" + dir + "' && exec '" KORVANE_BINARY_DIR "/tools/korvane_match_run' --data='" +
      KorvaneTest::contentRoot() + "' --resume='" + path + "' --frames=100 >out.txt 2>err.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(pid, &status, 0, &usage), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name;
  EXPECT_THAT(KorvaneTest::readFile(dir + "/err.txt"), HasSubstr(error)) << name;
  return usage.ru_maxrss;
}

// A save of empty elements takes tens of times its size as a tree: it is measured and refused
// before its document is built, costing no more than a resume of a file that is not there.
TEST(MatchRunSaveTest, ASaveOfTooManyElementsOrBytesIsRefusedBeforeItsDocumentIsBuilt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string missing = folder("bombs") + "/none.xml";
  const long baseline = peakKilobytesOfRefusedResume("baseline", missing, "none.xml");

  std::filesystem::create_directories(folder("bombs"));
  const std::string head = "<?xml version=\"1.0\"?><korvane-saved-game><Game>";
  std::string elements = head;
  for (int i = 0; i < 1500000; ++i) elements += "<J/>";
  elements += "</Game></korvane-saved-game>";
  const std::string manyElements = KorvaneTest::writeFile(folder("bombs") + "/j.xml", elements);
  // Beyond the byte bound without writing it: the file is sparse.
  const std::string manyBytes = KorvaneTest::writeFile(folder("bombs") + "/big.xml", head);
  std::filesystem::resize_file(manyBytes, 65 * 1024 * 1024);

  struct Case {
    std::string name, path, error;
  };
  for (const Case &c : {Case{"elements", manyElements, "Saved game has too many elements to load"},
                        Case{"bytes", manyBytes, "Saved game is too large to load"}}) {
    SCOPED_TRACE(c.name);
    const long peak = peakKilobytesOfRefusedResume(c.name, c.path, c.error);
    EXPECT_LT(peak, baseline + 50 * 1024) << "kilobytes, against " << baseline;
  }
}

}  // namespace
