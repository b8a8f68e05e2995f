/*
 * Decides whether a client and a server with different version texts may play together. Identical
 * texts pass at once; otherwise each text is split at its dots, loses the details behind a
 * pre-release tag and any "v" in its first token, and the two token lists go to chooseRule. The
 * rule it picks sets how many leading tokens must match: three, two, or none because the pair is
 * already refused. Numeric helpers serve only the choice of rule, while the final match compares
 * token texts. No state is kept between calls.
 */
#include "util/version_check.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Util {

namespace {

using Tokens = std::vector<std::string>;

bool systemTraceOn() {
  return SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem).enabled;
}

// Empty pieces are kept: "3..1" has three tokens, the middle one empty.
Tokens splitKeepingEmpty(const std::string &text, const char *delimiter) {
  Tokens tokens;
  Shared::PlatformCommon::splitByDelimiter(text, tokens, delimiter);
  return tokens;
}

bool isNumericToken(const std::string &token) {
  // The empty test comes first, so the middle token of "3..1" never counts as a number.
  return !token.empty() && IsNumeric(token.c_str(), false);
}

// The digits without leading zeros, so that values compare without a range limit: a peer's
// version text may hold any number of digits.
std::string digitsOfValue(const std::string &token) {
  // "007" gives "7"; "000" has no other digit and gives "0", so a zero still has one digit to
  // compare.
  const std::size_t first = token.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : token.substr(first);
}

// Negative, zero or positive, as token is below, equal to or above k. The token must be numeric,
// which atLeast and exactly check first, and k must not be negative.
int compareValues(const std::string &token, int k) {
  const std::string a = digitsOfValue(token);
  const std::string b = std::to_string(k);
  // Without leading zeros the longer number is the larger: "10" against 7 is 2 digits to 1, so 1
  // is returned. At equal length the order of the texts is the order of the values.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool atLeast(const std::string &token, int k) {
  return isNumericToken(token) && compareValues(token, k) >= 0;
}

bool exactly(const std::string &token, int k) {
  return isNumericToken(token) && compareValues(token, k) == 0;
}

bool sameValue(const std::string &a, const std::string &b) {
  return isNumericToken(a) && isNumericToken(b) && digitsOfValue(a) == digitsOfValue(b);
}

bool beginsWith(const std::string &text, const char *prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Development and pre-release builds carry details after their tag ("3.8.0-beta1-r5"); only the
// part up to the tag takes part in the comparison.
void stripBuildSuffix(std::string &versionText, Tokens &tokens, const char *side) {
  for (const std::string &token : tokens) {
    const Tokens parts = splitKeepingEmpty(token, "-");
    // A token without "-" has a single piece and so carries no tag.
    if (parts.size() < 2) continue;
    const std::string &tag = parts[1];
    if (!beginsWith(tag, "dev") && !beginsWith(tag, "gamma") && !beginsWith(tag, "alpha") &&
        !beginsWith(tag, "beta")) {
      continue;
    }
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf("FOUND SPECIAL %s VERSION TAG [%s] [%s] tokensSpecialVersionTags.size() = %zu\n",
                  side, parts[0].c_str(), parts[1].c_str(), parts.size());
    }
    // With only two pieces, as in "3.8.0-beta1", nothing follows the tag and the text stays as it
    // is.
    if (parts.size() >= 3) {
      // For the token "0-beta1-r5" the marker is "-r5", which leaves "3.8.0-beta1". Two builds
      // that differ only in that detail then have equal third tokens, which the strict rule needs.
      const std::string delimiter = "-" + parts[2];
      const std::string oldText = versionText;
      versionText = cutBeforeMarker(versionText, delimiter);
      if (SystemFlags::VERBOSE_MODE_ENABLED) {
        std::printf("NEW %s VERSION TAG [%s] OLD TAG [%s] delim [%s]\n", side, versionText.c_str(),
                    oldText.c_str(), delimiter.c_str());
      }
      tokens = splitKeepingEmpty(versionText, ".");
    }
    // The first tagged token ends the search. The loop could not go on anyway: assigning to tokens
    // invalidates its iterators and the token reference.
    return;
  }
}

void printTokens(const Tokens &tokens, const char *side) {
  if (!SystemFlags::VERBOSE_MODE_ENABLED) return;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::printf("%s version index = %d str [%s] IsNumeric = %d\n", side, static_cast<int>(i),
                tokens[i].c_str(), isNumericToken(tokens[i]) ? 1 : 0);
  }
}

// Tokens 0 to count - 1 must be equal texts.
bool sameLeadingTokens(const Tokens &client, const Tokens &server, std::size_t count,
                       bool looseRule, const std::string &clientText,
                       const std::string &serverText) {
  // Too few tokens on either side is a refusal, and this check also keeps the indexing below in
  // range. Under a count of 3, "3.6" does not match "3.6.0".
  bool compatible = client.size() >= count && server.size() >= count;
  if (systemTraceOn()) {
    KORVANE_TRACE(SystemFlags::debugSystem,
                  " clientVersionString [%s], serverVersionString [%s] compatible [%d]\n",
                  clientText.c_str(), serverText.c_str(), compatible ? 1 : 0);
  }
  if (!compatible) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (client[i] == server[i]) continue;
    if (looseRule && SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " tokens[i] = [%s] tokensServer[i] = [%s]\n",
                  KORVANE_LOCATION_ARGS, client[i].c_str(), server[i].c_str());
    }
    if (systemTraceOn()) {
      KORVANE_TRACE(SystemFlags::debugSystem,
                    " tokens[i] = [%s], tokensServer[i] = [%s] compatible [%d]\n",
                    client[i].c_str(), server[i].c_str(), 0);
    }
    return false;
  }
  return true;
}

// strict compares three leading tokens, loose two; incompatible refuses without comparing.
enum class Rule { strict, loose, incompatible };

Rule chooseRule(const Tokens &c, const Tokens &s) {
  // The strict rule needs three tokens, so a text with fewer than two always ends in a refusal
  // here.
  if (c.size() < 2 || s.size() < 2) return Rule::strict;
  const bool bothRecent =
      atLeast(s[0], 3) && atLeast(s[1], 7) && atLeast(c[0], 3) && atLeast(c[1], 7);
  if (!bothRecent) return Rule::strict;
  // Without a patch token on both sides only two can be compared: "3.8" and "3.8.1" go on to the
  // loose rule and match.
  if (c.size() < 3 || s.size() < 3) return Rule::loose;
  // 3.8.0 and 3.9.0 stop here; 3.8.0 and 3.8.2 pass and are matched loosely. If either side is
  // 3.7.0 the patch token counts too, so 3.7.0 refuses 3.7.1.
  if (!sameValue(c[0], s[0]) || !sameValue(c[1], s[1])) return Rule::incompatible;
  const auto is370 = [](const Tokens &t) {
    return exactly(t[0], 3) && exactly(t[1], 7) && exactly(t[2], 0);
  };
  // 3.7.0 changed the network protocol within its minor version.
  return is370(s) || is370(c) ? Rule::strict : Rule::loose;
}

}  // namespace

bool checkVersionComptability(const std::string &clientVersionString,
                              const std::string &serverVersionString) {
  bool compatible = clientVersionString == serverVersionString;
  if (!compatible) {
    if (systemTraceOn()) {
      KORVANE_TRACE(SystemFlags::debugSystem,
                    " clientVersionString [%s], serverVersionString [%s]\n",
                    clientVersionString.c_str(), serverVersionString.c_str());
    }
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf(KORVANE_LOCATION_FORMAT " clientVersionString [%s], serverVersionString [%s]\n",
                  KORVANE_LOCATION_ARGS, clientVersionString.c_str(), serverVersionString.c_str());
    }

    // Working copies, since stripping rewrites them; the traces keep showing the texts as they
    // were passed in.
    std::string clientText = clientVersionString;
    std::string serverText = serverVersionString;
    Tokens client = splitKeepingEmpty(clientText, ".");
    Tokens server = splitKeepingEmpty(serverText, ".");
    stripBuildSuffix(serverText, server, "SERVER");
    stripBuildSuffix(clientText, client, "CLIENT");
    // This must follow stripBuildSuffix, which may split the text again and bring the "v" back.
    // With it, "v3" would fail the numeric tests and force the strict rule.
    Shared::PlatformCommon::replaceAll(server[0], "v", "");
    Shared::PlatformCommon::replaceAll(client[0], "v", "");
    printTokens(server, "Server");
    printTokens(client, "Client");

    switch (chooseRule(client, server)) {
      case Rule::strict:
        compatible =
            sameLeadingTokens(client, server, 3, false, clientVersionString, serverVersionString);
        break;
      case Rule::loose:
        compatible =
            sameLeadingTokens(client, server, 2, true, clientVersionString, serverVersionString);
        break;
      case Rule::incompatible:
        compatible = false;
        break;
    }
  }
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("\n\n------> " KORVANE_LOCATION_FORMAT " compatible returning as: %d\n",
                KORVANE_LOCATION_ARGS, compatible ? 1 : 0);
  }
  return compatible;
}

}  // namespace Util
}  // namespace Shared
