#include "screensaver/leak_check_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1
#endif
#endif

#ifdef __SANITIZE_ADDRESS__
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace orbiscape {

void keepGlDriverLoadedForLeakCheck() {
#ifdef __SANITIZE_ADDRESS__
    // XCloseDisplay unloads the driver, and with it the globals that hold its
    // caches; the check at exit would call those caches leaked, with stacks
    // in a module it can no longer name. RTLD_NOLOAD loads nothing new.
    // Names first: dlopen may not run inside the walk, which holds the loader's lock.
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.ends_with("_dri.so") && name.find("/dri/") != std::string::npos)
                static_cast<std::vector<std::string>*>(out)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace orbiscape
