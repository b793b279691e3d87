// The whole-program tests' view of the X server, as any other client has it: top-level windows
// and their titles and places, pointer input through XTest, and screenshots written as PNG.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct _XDisplay;

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Pixels read back from the server, 0xAARRGGBB each.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const;
    // Writes a PNG; false on failure.
    bool WritePng(const std::string& path) const;
    // How many pixels of the rectangle differ between the two shots.
    static int Differences(const Screenshot& a, const Screenshot& b, const ScreenRect& area);
};

class XScreen {
  public:
    explicit XScreen(const std::string& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool connected() const { return display_ != nullptr; }

    // The first mapped top-level window whose _NET_WM_NAME is `title` (UTF-8), waiting for it
    // up to `wait`; 0 when none came.
    unsigned long WaitForWindow(const std::string& title, std::chrono::milliseconds wait);
    // The window's title as the server holds it (_NET_WM_NAME, UTF-8).
    std::string Title(unsigned long window);
    // Where the window is on the screen; all zero when it is gone.
    ScreenRect Place(unsigned long window);
    bool IsMapped(unsigned long window);

    // Pointer input, as a user would give it, in screen coordinates.
    void Click(int x, int y);
    void Drag(int fromX, int fromY, int toX, int toY, int steps);

    Screenshot Capture();  // the whole screen

  private:
    void MoveTo(int x, int y);
    _XDisplay* display_ = nullptr;
};
