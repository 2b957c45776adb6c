// Linked into every test program, so that one started by hand behaves as under ctest, which sets
// QT_QPA_PLATFORM=offscreen: the tests are written for that platform (no display needed, windows
// that never reach a real screen). A platform set in the environment, or given with -platform,
// is used instead.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool offscreenByDefault = [] {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return true;
}();

}  // namespace
