#include "util/source_file.h"

namespace Shared {
namespace Util {

namespace {
constexpr std::string_view operatorWord = "operator";

bool startsOperator(std::string_view text, std::size_t at) {
  if (text.substr(at, operatorWord.size()) != operatorWord) return false;
  if (at > 0 && text[at - 1] != ':' && text[at - 1] != ' ') return false;
  const std::size_t after = at + operatorWord.size();
  if (after >= text.size()) return false;
  const char next = text[after];
  // "operators" or "operator_x" are ordinary names.
  return !(next == '_' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
           (next >= '0' && next <= '9'));
}
}  // namespace

std::string_view qualifiedFunctionName(std::string_view text) {
  const std::size_t with = text.find(" [with ");
  if (with != std::string_view::npos) text = text.substr(0, with);

  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (depth == 0 && startsOperator(text, i)) {
      std::size_t j = i + operatorWord.size();
      // "operator()" keeps its own pair of parentheses before the parameter list.
      if (text.substr(j, 2) == "()") j += 2;
      while (j < text.size() && text[j] != '(') ++j;
      return text.substr(start, j - start);
    }
    if (c == '<' || c == '[') {
      ++depth;
    } else if (c == '>' || c == ']') {
      if (depth > 0) --depth;
    } else if (c == '(') {
      if (depth == 0) return text.substr(start, i - start);
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      start = i + 1;
    }
  }
  return text.substr(start);
}

}  // namespace Util
}  // namespace Shared
