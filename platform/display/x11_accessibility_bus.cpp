// The accessibility bus as the desktop announces it: its address in the root window's AT_SPI_BUS
// property, set by the bus launcher while the bus runs.
#include <X11/Xatom.h>

#include "platform/display/x11_backend.h"

namespace display {

namespace {

// A bus address is a line of text; anything longer is not one.
constexpr long kMaxAddressUnits = 256;  // 32-bit units: 1 KiB

}  // namespace

std::string X11Backend::AccessibilityBusAddress() {
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return {};
    const Atom property = XInternAtom(dpy_, "AT_SPI_BUS", True);
    if (property == None) return {};
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string address;
    if (XGetWindowProperty(dpy_, root_, property, 0, kMaxAddressUnits, False, XA_STRING, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && format == 8 && after == 0) {
        address.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return address;
}

}  // namespace display
