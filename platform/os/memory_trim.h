// Hands memory freed by finished renders back to the system.
#pragma once

namespace orbiscape {

// malloc keeps freed frames and textures in its arenas for reuse; a tray
// service idles between compositions, so the pages are returned instead.
void returnFreedMemory();

}  // namespace orbiscape
