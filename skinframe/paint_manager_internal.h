// What the paint manager's sources share among themselves: the message that runs delayed
// cleanups and the way an event for a control is made. Only skinframe/paint_manager*.cpp
// include this.
#pragma once

#include "platform/win_kernel.h"
#include "skinframe/controls/control.h"

namespace skin {

// Posted to the paint window to delete controls removed while they were being used.
constexpr UINT kDelayedCleanupMessage = WM_APP + 1;

inline TEventUI MakeEvent(int type, CControlUI* sender, POINT pt) {
    TEventUI event = {};
    event.Type = type;
    event.pSender = sender;
    event.ptMouse = pt;
    event.dwTimestamp = ::GetTickCount();
    return event;
}

}  // namespace skin
