// Messages the cross-process test peer answers, and the one the tests' own window answers.
#pragma once

#include "platform/win_user.h"

namespace peer {

constexpr UINT kAdd = WM_USER + 1;   // returns wParam + lParam
constexpr UINT kNote = WM_USER + 2;  // prints "note <wParam> <lParam>"
constexpr UINT kAskBack =
    WM_USER + 3;  // sends kOriginTimesTen(wParam) to the origin, returns it + 1
constexpr UINT kOriginTimesTen = WM_USER + 4;  // answered by the test's window: wParam * 10
constexpr UINT kDie = WM_USER + 5;             // the peer ends in the middle of handling it
constexpr UINT kSlow = WM_USER + 6;            // sleeps wParam ms, returns 1
// 1 when handled on the window's thread, inside its GetMessageW, as a sent message.
constexpr UINT kWhere = WM_USER + 7;

}  // namespace peer
