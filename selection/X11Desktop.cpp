// The X11 backend: being written.
#include "Desktop.h"

namespace selection {

std::unique_ptr<Desktop> OpenX11Desktop(std::string& why) {
    why = "the X11 backend is not written yet";
    return nullptr;
}

}  // namespace selection
