/*
 * Turns a save's text into byte ranges once, then builds changed copies of it from those ranges.
 * The index keeps the text together with its ranges, since the offsets mean nothing for any other
 * string. A change picks a kind, then one range in it, and edits only a copy, so one index serves
 * any number of changes.
 */
#include "saved_text.h"

#include <fstream>
#include <map>
#include <sstream>

#include "fuzz_support.h"

namespace KorvaneFuzz {

SaveIndex indexSave(std::string text) {
  std::map<std::string, std::vector<Span>> elements;
  std::map<std::string, std::vector<Span>> attributes;
  struct Open {
    std::string path;
    std::size_t begin;
  };
  std::vector<Open> open;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    // The search resumes at the declaration's end mark, which holds no '<', so the declaration is
    // never indexed.
    if (text.compare(at, 2, "<?") == 0) {
      at = text.find("?>", at);
      continue;
    }
    if (text.compare(at, 2, "</") == 0) {
      const std::size_t end = text.find('>', at) + 1;
      // An element is recorded when it closes, so its range covers its whole subtree. Children are
      // recorded before their parent, but elements of one path cannot nest, which keeps each kind
      // in text order.
      elements[open.back().path].push_back({open.back().begin, end});
      open.pop_back();
      at = end;
      continue;
    }
    const std::size_t nameEnd = text.find_first_of(" />", at);
    const std::string path =
        (open.empty() ? "" : open.back().path + "/") + text.substr(at + 1, nameEnd - at - 1);
    std::size_t cursor = nameEnd;
    for (;;) {
      cursor = text.find_first_not_of(" \t\r\n", cursor);
      if (text[cursor] == '/' || text[cursor] == '>') break;
      const std::size_t equals = text.find('=', cursor);
      // Skips the equals sign and the opening quote. In <a x="1"/> at offset 0, equals is 4, the
      // value is the range 6 to 7, and the element ends at 10.
      const std::size_t valueBegin = equals + 2;
      const std::size_t valueEnd = text.find('"', valueBegin);
      attributes[path + "@" + text.substr(cursor, equals - cursor)].push_back(
          {valueBegin, valueEnd});
      cursor = valueEnd + 1;
    }
    if (text[cursor] == '/') {
      const std::size_t end = cursor + 2;
      elements[path].push_back({at, end});
      at = end;
    } else {
      open.push_back({path, at});
      at = cursor + 1;
    }
  }
  SaveIndex index;
  index.text = std::move(text);
  // The map's keys are dropped here, but its sorted order fixes each kind's position, so the same
  // text gives the same choice every time.
  for (auto &kind : elements) index.elements.push_back(std::move(kind.second));
  for (auto &kind : attributes) index.attributes.push_back(std::move(kind.second));
  return index;
}

std::string attributeText(const uint8_t *data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case '\0':
        // A zero byte is dropped, so the value can be shorter than the input.
        break;
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      case '"':
        text += "&quot;";
        break;
      default:
        text += static_cast<char>(data[i]);
    }
  }
  return text;
}

std::string changedSave(const SaveIndex &save, int change, std::size_t kindChoice,
                        std::size_t choice, const uint8_t *text, std::size_t textSize) {
  const auto &kinds = change == 0 ? save.attributes : save.elements;
  // Both choices wrap: choice 7 among 3 ranges takes index 1. The list chosen from must not be
  // empty.
  const std::vector<Span> &kind = kinds[kindChoice % kinds.size()];
  const Span span = kind[choice % kind.size()];
  std::string changed = save.text;
  if (change == 0) {
    changed.replace(span.begin, span.end - span.begin, attributeText(text, textSize));
  } else if (change == 1) {
    changed.erase(span.begin, span.end - span.begin);
  } else {
    // The copy goes right behind the original as a sibling, with everything inside it.
    changed.insert(span.end, changed.substr(span.begin, span.end - span.begin));
  }
  return changed;
}

std::string readFile(const std::string &path) {
  // Binary mode keeps line ends untranslated, so offsets match the file's bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) finding("cannot read " + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace KorvaneFuzz
