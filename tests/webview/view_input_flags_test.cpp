// The translation of the window's key-state and keystroke bits into the view's flags.
#include "webview/view_input_flags.h"

#include <gtest/gtest.h>

#include "platform/win_user.h"
#include "webengine/web_engine.h"

namespace {

TEST(ViewInputFlags, MouseKeyStateKeepsControlShiftAndTheThreeButtons) {
    const struct {
        WPARAM keyState;
        unsigned int flags;
    } cases[] = {
        {0, 0},
        {MK_LBUTTON, WV_LBUTTON},
        {MK_RBUTTON, WV_RBUTTON},
        {MK_SHIFT, WV_SHIFT},
        {MK_CONTROL, WV_CONTROL},
        {MK_MBUTTON, WV_MBUTTON},
        {MK_CONTROL | MK_SHIFT | MK_LBUTTON | MK_MBUTTON | MK_RBUTTON, 0x1F},
        // The extra buttons and the wheel delta of a wheel message's high word are dropped.
        {MK_XBUTTON1 | MK_XBUTTON2, 0},
        {MAKEWPARAM(MK_SHIFT, static_cast<WORD>(-120)), WV_SHIFT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateMouseFlags(c.keyState), c.flags) << std::hex << c.keyState;
    }
}

TEST(ViewInputFlags, KeystrokeGivesRepeatFromThePreviousStateAndExtendedFromBit24) {
    const struct {
        LPARAM keystroke;
        unsigned int flags;
    } cases[] = {
        {0x00000001, 0},
        {0x401E0001, WV_REPEAT},                // 'A' held down
        {0x014D0001, WV_EXTENDED},              // right arrow of the separate block
        {0x414D0001, WV_REPEAT | WV_EXTENDED},  // the same, held
        {static_cast<LPARAM>(0xC01E0001u), WV_REPEAT},
        // Scan code, context and transition bits say nothing here.
        {0xA0FF00FF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateKeyFlags(c.keystroke), c.flags) << std::hex << c.keystroke;
    }
}

}  // namespace
