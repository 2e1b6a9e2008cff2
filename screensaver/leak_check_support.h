// Keeps the GL driver mapped until exit in builds with LeakSanitizer, so that
// the leak check at exit still sees the driver's own globals.
#pragma once

namespace orbiscape {

// Marks every loaded Mesa driver module (".../dri/*_dri.so") as never to be
// unloaded. Does nothing outside AddressSanitizer builds.
void keepGlDriverLoadedForLeakCheck();

}  // namespace orbiscape
