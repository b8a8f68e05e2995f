/*
 * Runs checkVersionComptability over a table of client and server version strings, once quietly
 * and once with verbose diagnostics switched on, and expects the same answer for each row in both
 * modes. Both tests walk the one table, so a new row is covered twice. The verbose run also
 * captures standard output and looks for two pieces of the printed trace.
 */
#include "util/version_check.h"

#include <gtest/gtest.h>

#include <string>

#include "util/system_flags.h"

using Shared::Util::checkVersionComptability;

namespace {

struct VersionCase {
  const char *client;
  const char *server;
  bool compatible;
};

// Every peer must decide alike, so each row is part of the network contract.
const VersionCase versionTable[] = {
    {"v3.8.1", "v3.8.2", true},
    {"v3.7.1", "v3.7.2", true},
    {"v3.7.0", "v3.7.1", false},
    {"v3.7.1", "v3.7.0", false},
    {"v3.8", "v3.8.1", true},
    {"v3.9", "v3.8", false},
    {"v3.6.1", "v3.6.2", false},
    {"v3.6.0.1", "v3.6.0.2", true},
    {"v4.0.0", "v4.0.1", false},
    {"3.7.1", "v3.7.3", true},
    {"v3.8.0-beta1-r5", "v3.8.0-beta1-r6", true},
    {"v3.8-beta1-r5", "v3.8-beta1-r6", false},
    {"v3.8.0-dev-r5", "v3.8.1", true},
    {"v3.8.1", "v3.9.1", false},
    {"v4.7.1", "v3.7.1", false},
    {"v03.8.1", "v3.8.1", false},
    {"v3.08.1", "v3.8.2", false},
    {"v3.8.x", "v3.8.y", true},
    {"v3.7.0-beta1", "v3.7.2", true},
    {"3.6.0", "3.6.0.1", true},
    {"3.6", "3.6", true},
    {"3.6", "3.6.0", false},
    {"v3-dev-x.8", "v3-dev-y.8", false},
    {"", "v3.8.1", false},
    {"v3.8.1", "", false},
    {"", "", true},
    {"garbage text", "garbage text", true},
    {"garbage", "other", false},
    {"v99999999999999999999.8.1", "v99999999999999999999.8.2", true},
    {"v3.99999999999999999999.1", "v3.99999999999999999998.1", false},
};

TEST(VersionCheckTest, Table) {
  for (const VersionCase &c : versionTable) {
    EXPECT_EQ(checkVersionComptability(c.client, c.server), c.compatible)
        << "client '" << c.client << "' server '" << c.server << "'";
  }
}

// The diagnostics must not change a decision.
TEST(VersionCheckTest, VerboseModeDecidesAlike) {
  // The flag is shared by the whole process, so it goes back to false below. The row checks are
  // non-fatal, so a wrong row cannot leave the test before that reset.
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = true;
  testing::internal::CaptureStdout();
  for (const VersionCase &c : versionTable) {
    EXPECT_EQ(checkVersionComptability(c.client, c.server), c.compatible)
        << "client '" << c.client << "' server '" << c.server << "'";
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false;
  // This text comes from the row whose server is v3.8.0-beta1-r6: the part -r6 is cut off and
  // v3.8.0-beta1 remains as the tag.
  EXPECT_NE(printed.find("NEW SERVER VERSION TAG [v3.8.0-beta1] OLD TAG [v3.8.0-beta1-r6] "
                         "delim [-r6]"),
            std::string::npos);
  EXPECT_NE(printed.find("compatible returning as: 1"), std::string::npos);
}

}  // namespace
