// Translations filled as text: a translation that can come from a download is a format only in
// the few places its key says so, never a printf format.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Vrell {
namespace Game {

// Each "%s" takes the next of texts and each "%d" the next of numbers, in order; "%%" becomes
// "%"; a "%" with no value left for it, or before any other character, stays as it stands.
std::string formatTranslation(const std::string &format, const std::vector<std::string> &texts,
                              const std::vector<int> &numbers = {});

// Formats from scripts and downloads, which printf must never see (a "%n" writes memory, a huge
// width exhausts it): a conversion ("%", flags, width, precision, then one of "sdiufgxc") is
// replaced whole, unpadded, by the next value's text ("" for a null value or when none is left);
// "%%" gives "%"; any other "%" stays as it stands. The result is cut to maxBytes.
std::string formatValueTexts(const std::string &format, const std::vector<const char *> &values,
                             std::size_t maxBytes);

}  // namespace Game
}  // namespace Vrell
