// Where the program's own files are: the folder of the running executable and
// the shipped images beside it (build tree) or under the install prefix.
#pragma once

#include <string>

namespace orbiscape {

// Folder of the running executable; empty when it cannot be told.
std::string executableFolder();

// A helper program (orbiscape-engine, orbiscape-render): in the install's
// libexec/orbiscape folder, found from wherever the front program lies, else
// beside the running program (the build tree, or one helper finding another).
std::string helperProgram(const std::string& name);

// The front program `orbiscape`, whether this is it or a helper: what desktop
// entries and child processes name.
std::string frontProgram();

// "images" beside the executable when it exists, else <exe>/../share/orbiscape/images,
// else the data directory configured at build time (<prefix>/share/orbiscape/images).
std::string shippedImagesFolder();

}  // namespace orbiscape

namespace orbiscape {

// The stored images folder when it exists, else the shipped one (else the
// stored text as it is).
std::string usableImagesFolder(const std::string& stored);

}  // namespace orbiscape
