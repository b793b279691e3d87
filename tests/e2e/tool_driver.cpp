/*
 * Implements the driver, which works the tool on the sandbox's X display through XScreen. Start
 * connects to the display, launches the tool, then waits for its titled window and for the title
 * band's colour, recording each stage's time since launch. The click and pixel-wait helpers turn
 * page spots into screen points through Place(), which keeps the last seen position so spots still
 * resolve once the window is gone. FullRepair and CloseWithoutRun chain these steps, and failure_
 * keeps the first reason any step gives. Start must come first, since screen_ and tool_ are made
 * there.
 */
#include "e2e/tool_driver.h"

#include <filesystem>
#include <thread>

ToolDriver::ToolDriver(DesktopSandbox& sandbox, std::string artifactFolder)
    : sandbox_(sandbox), artifactFolder_(std::move(artifactFolder)) {
    // Errors are ignored: if the folder cannot be made, Capture just lists no written file.
    std::error_code ignored;
    std::filesystem::create_directories(artifactFolder_, ignored);
}

bool ToolDriver::Fail(const std::string& why) {
    // Only the first reason is kept, so a later failure cannot hide the original cause; the
    // constant false lets callers write return Fail(...).
    if (failure_.empty()) failure_ = why;
    return false;
}

void ToolDriver::Mark(const std::string& stage) {
    // Seconds since started_, which Start sets just before launching the tool; a mark made 1.5 s
    // after launch stores 1.5.
    std::chrono::duration<double> since = std::chrono::steady_clock::now() - started_;
    stages_.push_back(Stage{stage, since.count()});
}

Screenshot ToolDriver::Capture(const std::string& name) {
    Screenshot shot = screen_->Capture();
    std::string file = artifactFolder_ + "/" + name + ".png";
    // The shot is kept in memory under its name even when the PNG is not written; only written
    // files are listed.
    if (shot.WritePng(file)) screenshotFiles_.push_back(file);
    shots_.emplace_back(name, shot);
    return shot;
}

const Screenshot* ToolDriver::Shot(const std::string& name) const {
    // Linear search; with repeated names the earliest capture wins.
    for (const auto& [shotName, shot] : shots_) {
        if (shotName == name) return &shot;
    }
    return nullptr;
}

ScreenRect ToolDriver::Place() {
    ScreenRect place = screen_->Place(window_);
    // A zero width means the window was not found, so the last good place is returned, or an empty
    // one before any sighting.
    if (place.width > 0) lastPlace_ = place;
    return lastPlace_;
}

void ToolDriver::ClickPage(tool_page::Spot spot) {
    ScreenRect place = Place();
    screen_->Click(place.x + spot.x, place.y + spot.y);
}

void ToolDriver::DragTitleBand(int dx, int dy) {
    ScreenRect place = Place();
    int x = place.x + tool_page::kTitleBand.x, y = place.y + tool_page::kTitleBand.y;
    screen_->Drag(x, y, x + dx, y + dy, 8);
}

// Masks the top byte so only RGB is compared, and re-reads Place() on each poll so a moved window
// is followed.
bool ToolDriver::WaitForPagePixel(tool_page::Spot spot, uint32_t colour,
                                  std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    // A do-while checks at least once even with a zero wait, then polls every 50 ms.
    do {
        ScreenRect place = Place();
        Screenshot shot = screen_->Capture();
        if ((shot.At(place.x + spot.x, place.y + spot.y) & 0xFFFFFF) == colour) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

bool ToolDriver::WaitForForms(size_t count, std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    // Returns true at once when the sandbox has no tool-log server.
    while (sandbox_.toolLog() && sandbox_.toolLog()->Forms().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool ToolDriver::Start() {
    screen_ = std::make_unique<XScreen>(sandbox_.display());
    if (!screen_->connected()) return Fail("cannot connect to " + sandbox_.display());
    // Set before the launch, so every stage time includes starting the tool.
    started_ = std::chrono::steady_clock::now();
    tool_ = sandbox_.StartTool();
    if (!tool_->started()) return Fail("cannot start the tool");
    Mark("tool started");
    window_ = screen_->WaitForWindow(tool_page::kWindowTitle, std::chrono::seconds(20));
    if (!window_) return Fail("no window titled " + std::string(tool_page::kWindowTitle));
    title_ = screen_->Title(window_);
    Mark("window on the X server");
    // The page counts as drawn once the title band shows its colour, which the bare window does
    // not prove.
    if (!WaitForPagePixel(tool_page::kTitleBand, tool_page::kTitleBandColour,
                          std::chrono::seconds(20))) {
        return Fail("the page was never drawn");
    }
    Mark("page drawn");
    return true;
}

bool ToolDriver::FullRepair() {
    Capture("before");
    ClickPage(tool_page::kRepairButton);
    Mark("repair pressed");
    // The start is reported (state 2) before the worker's first progress reaches the page.
    if (sandbox_.toolLog() && !WaitForForms(2, std::chrono::seconds(10))) {
        return Fail("the start of the run was never reported");
    }
    // Half a second for progress to reach the page before the "during" shot.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Capture("during");
    Mark("progress shown");
    if (!WaitForPagePixel(tool_page::kBadge, tool_page::kDoneBadgeColour,
                          std::chrono::seconds(20))) {
        return Fail("the page never showed the end of the repair");
    }
    Mark("repair finished on the page");
    Capture("after");
    ClickPage(tool_page::kRepairButton);  // now the finish button
    Mark("finish pressed");
    if (WaitForExit() != 0) return Fail("the tool did not end with exit code 0");
    Mark("tool ended");
    return true;
}

bool ToolDriver::CloseWithoutRun() {
    ClickPage(tool_page::kCloseButton);
    Mark("close pressed");
    if (WaitForExit() != 0) return Fail("the tool did not end with exit code 0");
    Mark("tool ended");
    return true;
}

int ToolDriver::WaitForExit(std::chrono::milliseconds wait) {
    // The cached status lets later calls return it without waiting again; a timeout returns -1 and
    // leaves exited_ false, so a later call waits anew.
    if (exited_) return exitStatus_;
    auto status = tool_->WaitFor(static_cast<int>(wait.count()));
    if (!status) return -1;
    exited_ = true;
    exitStatus_ = *status;
    return exitStatus_;
}
