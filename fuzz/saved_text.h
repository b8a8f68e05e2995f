// What the saved-game targets share: a saved game's text indexed by the kinds of its elements and
// attributes, so that an input can pick one of them to change, and a fuzzed text made fit to be an
// attribute's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace KorvaneFuzz {

// A range of bytes in the save's text.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// Every element and every attribute value of a save, grouped by kind: the path of element names
// from the root (and "@" and the attribute's name), in text order within a kind.
struct SaveIndex {
  std::string text;
  std::vector<std::vector<Span>> elements;
  std::vector<std::vector<Span>> attributes;
};

// Reads the save as the engine's writer writes it: elements with double-quoted attributes,
// self-closed or with a closing tag, and a declaration before the root.
SaveIndex indexSave(std::string text);

// The fuzzed text as an attribute value: the XML reader must see one attribute, whatever the
// bytes (the attribute's value itself is what is under test).
std::string attributeText(const uint8_t *data, std::size_t size);

// The save's text with one change: change 0 sets the chosen attribute's value to the fuzzed
// text, 1 removes the chosen element, 2 doubles it; kindChoice and choice pick it (modulo).
std::string changedSave(const SaveIndex &save, int change, std::size_t kindChoice,
                        std::size_t choice, const uint8_t *text, std::size_t textSize);

// The whole file's bytes.
std::string readFile(const std::string &path);

}  // namespace KorvaneFuzz
