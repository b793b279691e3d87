// Drives the real tool from outside, as a user would: finds its window on the X server, clicks
// the page's buttons, watches the screen, and keeps the screenshots and the time of each stage.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/desktop_sandbox.h"
#include "e2e/x_screen.h"

// Where the tool's page puts what a user clicks, from the window's top-left corner (the page
// fills the window), and colours that show which state it is in.
namespace tool_page {

struct Spot {
    int x;
    int y;
};

constexpr Spot kTitleBand{250, 20};
constexpr Spot kCloseButton{578, 20};
constexpr Spot kRepairButton{300, 299};  // the finish button takes its place after a run
constexpr Spot kFeedbackLink{554, 380};
constexpr Spot kBadge{70, 134};  // the badge's ring, outside its mark
constexpr uint32_t kTitleBandColour = 0x1f6fd6;
constexpr uint32_t kDoneBadgeColour = 0xe6f6ea;
constexpr uint32_t kFailedBadgeColour = 0xfdeaea;
constexpr Spot kUndoLink{400, 342};
constexpr char kWindowTitle[] = "IE主页设置已损坏修复工具";
constexpr int kWidth = 600;
constexpr int kHeight = 400;

}  // namespace tool_page

class ToolDriver {
  public:
    struct Stage {
        std::string name;
        double seconds;  // since the tool was started
    };

    // Screenshots go to artifactFolder (created when missing).
    ToolDriver(DesktopSandbox& sandbox, std::string artifactFolder);

    // Starts the tool and waits for its window, drawn, on the X server.
    bool Start();
    // The whole job through the page: screenshots before, during and after, the finish button,
    // and the tool's end.
    bool FullRepair();
    // The page's close button, and the tool's end.
    bool CloseWithoutRun();
    // Presses on the title band and moves the pointer by (dx, dy) before releasing.
    void DragTitleBand(int dx, int dy);
    void ClickPage(tool_page::Spot spot);
    // Waits until the page shows `colour` at `spot`.
    bool WaitForPagePixel(tool_page::Spot spot, uint32_t colour, std::chrono::milliseconds wait);
    // Waits for the tool to end; its exit status, or -1.
    int WaitForExit(std::chrono::milliseconds wait = std::chrono::seconds(20));

    const std::string& failure() const { return failure_; }
    const std::vector<Stage>& stages() const { return stages_; }
    const std::vector<std::string>& screenshotFiles() const { return screenshotFiles_; }
    const std::string& title() const { return title_; }
    // Where the window is; where it was last seen once it is gone.
    ScreenRect Place();
    XScreen& screen() { return *screen_; }
    const Screenshot* Shot(const std::string& name) const;

  private:
    bool Fail(const std::string& why);
    void Mark(const std::string& stage);
    Screenshot Capture(const std::string& name);
    bool WaitForForms(size_t count, std::chrono::milliseconds wait);

    DesktopSandbox& sandbox_;
    std::string artifactFolder_;
    std::unique_ptr<XScreen> screen_;
    std::unique_ptr<SpawnedProcess> tool_;
    unsigned long window_ = 0;
    ScreenRect lastPlace_;
    std::string title_;
    std::string failure_;
    std::chrono::steady_clock::time_point started_;
    std::vector<Stage> stages_;
    std::vector<std::pair<std::string, Screenshot>> shots_;
    std::vector<std::string> screenshotFiles_;
    int exitStatus_ = -1;
    bool exited_ = false;
};
