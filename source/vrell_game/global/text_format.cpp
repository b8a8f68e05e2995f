#include "global/text_format.h"

namespace Vrell {
namespace Game {

std::string formatTranslation(const std::string &format, const std::vector<std::string> &texts,
                              const std::vector<int> &numbers) {
  std::string result;
  result.reserve(format.size());
  std::size_t nextText = 0;
  std::size_t nextNumber = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      const char conversion = format[i + 1];
      if (conversion == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (conversion == 's' && nextText < texts.size()) {
        result += texts[nextText++];
        ++i;
        continue;
      }
      if (conversion == 'd' && nextNumber < numbers.size()) {
        result += std::to_string(numbers[nextNumber++]);
        ++i;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}

}  // namespace Game
}  // namespace Vrell
