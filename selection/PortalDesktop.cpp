#include "Desktop.h"

namespace selection {

std::unique_ptr<Desktop> OpenPortalDesktop(std::string& why) {
    why = "the desktop portals are not supported by this build yet";
    return nullptr;
}

}  // namespace selection
