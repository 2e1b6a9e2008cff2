// Looks a name up in a space-separated GL, EGL or GLX extension string.
#pragma once

namespace orbiscape {

// True when `name` is a whole word of `list` (a null list holds nothing).
bool hasExtension(const char* list, const char* name);

}  // namespace orbiscape
