/*
 * On glibc, returns free heap pages to the system; elsewhere does nothing.
 */
#include "platform/os/memory_trim.h"

#include <malloc.h>

namespace orbiscape {

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace orbiscape
