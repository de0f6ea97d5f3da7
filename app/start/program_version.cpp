#include "app/start/edition.h"
#include "app/start/program_version.h"

namespace tesvar {

// Alone in a library of its own: the only compiled code the version changes, so a package of another version
// relinks the programs instead of compiling the areas again.
std::string programVersion() { return kProgramVersionNumber; }

}  // namespace tesvar
