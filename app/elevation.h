// Administrator rights asked for the way the tool's desktop entry asks: started by an ordinary
// user, the tool runs itself again through pkexec, once, and the elevated copy does the work.
// pkexec keeps the display and its X authority for the tool's polkit action (allow_gui).
#pragma once

enum class ElevationOutcome {
    kNotTried,          // already root, turned off (IEFIX_NO_ELEVATION), or no action installed
    kRefused,           // pkexec missing, the password refused or the dialog dismissed
    kElevatedRunEnded,  // the elevated copy ran; its exit code is the tool's
};

// Runs the tool again through pkexec when this process lacks administrator rights and the
// polkit action for this executable is installed, and waits for it. `exitCode` receives the
// elevated copy's exit code when it ran. On kNotTried and kRefused the caller goes on without
// the rights (and the page says the repair needs them).
ElevationOutcome RunElevatedCopy(int& exitCode);
