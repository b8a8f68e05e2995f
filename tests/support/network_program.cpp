// Linked into the programs of the tests that open sockets: main puts them into a network
// namespace of their own before anything else runs.
extern "C" bool korvaneTestUsesOwnNetwork() {
  return true;
}
