// Translations filled as text: a translation that can come from a download is a format only in
// the few places its key says so, never a printf format.
#pragma once

#include <string>
#include <vector>

namespace Vrell {
namespace Game {

// Each "%s" takes the next of texts and each "%d" the next of numbers, in order; "%%" becomes
// "%"; a "%" with no value left for it, or before any other character, stays as it stands.
std::string formatTranslation(const std::string &format, const std::vector<std::string> &texts,
                              const std::vector<int> &numbers = {});

}  // namespace Game
}  // namespace Vrell
