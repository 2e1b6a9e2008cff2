// Small acts on an X display for the tests under Xvfb, kept apart from them
// because Xlib's macros clash with GoogleTest's names.
#pragma once

#include <string>

namespace orbiscape::test {

// Paints the root window in one colour (0xRRGGBB).
bool paintRoot(const std::string& display, unsigned long rgb);

// Presses and releases a key (an X keysym name such as "Return" or "z") in the
// window that has the input focus, with Alt held when alt is set.
bool pressKey(const std::string& display, const std::string& keysym, bool alt = false);

// Title of the top-level window that has the input focus, or "".
std::string focusedWindowTitle(const std::string& display);

}  // namespace orbiscape::test
