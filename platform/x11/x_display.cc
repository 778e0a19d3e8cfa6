#include "platform/x11/x_display.h"

#include <cstdlib>

namespace parlomo::x11 {

DisplayPtr OpenDisplay(std::string* error) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display && error) {
        const char* name = std::getenv("DISPLAY");
        *error = std::string("cannot open X display \"") + (name ? name : "") + "\"";
    }
    return display;
}

}  // namespace parlomo::x11
