/*
 * Finds a name as a whole word in a space-separated extension string.
 */
#include "platform/gl/extension_list.h"

#include <cstring>

namespace orbiscape {

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    // Each hit must start the string or follow a space and end at a space or the end: for
    // GL_ARB_foo in "GL_ARB_foobar GL_ARB_foo" the first hit is skipped and the second matches.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

}  // namespace orbiscape
