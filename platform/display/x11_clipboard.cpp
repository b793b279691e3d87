// The X11 clipboard: the program's text is offered as the CLIPBOARD selection from the input
// method's window, and answered as UTF8_STRING; text another program owns is fetched by the
// event thread when the program loses the selection or one of its windows gets the keyboard,
// so that a paste never waits on the other program.
#include <X11/Xatom.h>

#include <algorithm>

#include "platform/display/x11_backend.h"

namespace display {

namespace {

// The largest text offered or taken in one piece (no incremental transfers): well inside the
// smallest request size a server must accept.
constexpr long kMaxClipboardBytes = 256 * 1024;

}  // namespace

void X11Backend::InternClipboardAtomsLocked() {
    clipboardAtom_ = XInternAtom(dpy_, "CLIPBOARD", False);
    targetsAtom_ = XInternAtom(dpy_, "TARGETS", False);
    transferAtom_ = XInternAtom(dpy_, "IEFIX_CLIPBOARD_TRANSFER", False);
}

void X11Backend::ClipboardTextChanged(const std::string& text) {
    std::lock_guard<std::mutex> l(mutex_);
    clipboardText_ = text.size() <= static_cast<size_t>(kMaxClipboardBytes) ? text : std::string();
    desktopText_.clear();
    hasDesktopText_ = false;
    if (lost_ || !dpy_) return;
    XSetSelectionOwner(dpy_, clipboardAtom_, clipboardText_.empty() ? None : icWindow_,
                       CurrentTime);
    FlushLocked();
}

bool X11Backend::DesktopClipboardText(std::string& text) {
    std::lock_guard<std::mutex> l(mutex_);
    if (!hasDesktopText_) return false;
    text = desktopText_;
    return true;
}

// Asks the selection's owner, if it is another program, for its text; the answer comes as a
// SelectionNotify to the event thread.
void X11Backend::RequestDesktopClipboardLocked() {
    if (lost_ || !dpy_) return;
    ::Window owner = XGetSelectionOwner(dpy_, clipboardAtom_);
    if (owner == None || owner == icWindow_) return;
    XConvertSelection(dpy_, clipboardAtom_, atoms_.utf8String, transferAtom_, icWindow_,
                      CurrentTime);
    FlushLocked();
}

void X11Backend::HandleClipboardEvent(XEvent& ev) {
    std::lock_guard<std::mutex> l(mutex_);
    if (lost_) return;
    switch (ev.type) {
        case SelectionClear:
            // Another program took the clipboard: fetch its text now, while nobody waits.
            if (ev.xselectionclear.selection == clipboardAtom_) RequestDesktopClipboardLocked();
            break;
        case SelectionNotify: {
            const XSelectionEvent& e = ev.xselection;
            if (e.selection != clipboardAtom_ || e.property != transferAtom_) break;
            Atom type = None;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(dpy_, icWindow_, transferAtom_, 0, kMaxClipboardBytes / 4, True,
                                   AnyPropertyType, &type, &format, &items, &remaining,
                                   &data) == Success &&
                data != nullptr && format == 8 && remaining == 0 &&
                (type == atoms_.utf8String || type == XA_STRING)) {
                desktopText_.assign(reinterpret_cast<const char*>(data), items);
                hasDesktopText_ = true;
            }
            if (data != nullptr) XFree(data);
            break;
        }
        case SelectionRequest: {
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // An old client names no property: the target is the one to use.
            Atom property = r.property != None ? r.property : r.target;
            reply.xselection.property = None;
            if (r.selection == clipboardAtom_ && !clipboardText_.empty()) {
                if (r.target == targetsAtom_) {
                    Atom offered[] = {targetsAtom_, atoms_.utf8String};
                    XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(offered),
                                    static_cast<int>(std::size(offered)));
                    reply.xselection.property = property;
                } else if (r.target == atoms_.utf8String) {
                    XChangeProperty(dpy_, r.requestor, property, atoms_.utf8String, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(clipboardText_.data()),
                                    static_cast<int>(clipboardText_.size()));
                    reply.xselection.property = property;
                }
            }
            XSendEvent(dpy_, r.requestor, False, 0, &reply);
            FlushLocked();
            break;
        }
        default:
            break;
    }
}

}  // namespace display
