// A data root for the match tool's scenario runs: the repository's content with a scenario
// folder of the test's own, since the tool runs only scenarios that lie inside a scenario folder
// of its data root.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/content_pack.h"
#include "support/test_support.h"

namespace KorvaneTest {

// Under the scratch folder's name: the fixtures' scenarios copied and the pack's named ones
// linked.
inline std::string scenarioDataRoot(const std::string &name,
                                    const std::vector<std::string> &fixtureScenarios,
                                    const std::vector<std::string> &packScenarios = {}) {
  const std::string root = scratchDir() + name + "/";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root + "scenarios");
  for (const auto &entry : std::filesystem::directory_iterator(contentRoot())) {
    const std::string entryName = entry.path().filename().string();
    if (entryName == "scenarios" || entryName == "build") continue;
    std::filesystem::create_directory_symlink(entry.path(), root + entryName);
  }
  for (const std::string &scenario : fixtureScenarios) {
    std::filesystem::copy(fixturePath("scenarios/" + scenario), root + "scenarios/" + scenario);
  }
  for (const std::string &scenario : packScenarios) {
    std::filesystem::create_directory_symlink(contentRoot() + "scenarios/" + scenario,
                                              root + "scenarios/" + scenario);
  }
  return root;
}

}  // namespace KorvaneTest
