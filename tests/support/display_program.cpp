// Linked into the programs of the tests that need a display.
//
// Their leak check does not scan threads' local storage: the software OpenGL driver's threads
// keep blocks of dynamic thread-local storage that the leak checker's exit-time scan now and then
// reads at a bogus address and crashes on, after every test has passed. Without that scan the
// check can only report more, never less: what only thread-local storage still points to (the
// loader's, PulseAudio's and GLib's, named in lsan.supp) would otherwise show as leaks.
extern "C" const char *korvaneLeakCheckOptions() {
  return "suppressions=" KORVANE_SOURCE_DIR
         "/tests/support/lsan.supp:print_suppressions=0:use_tls=0";
}
