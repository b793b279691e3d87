// The repair itself: comment out every hosts line that names the browser's online settings host
// and map that host to the loopback address at the end of the file.
#pragma once

#include <string>

constexpr const char kSettingsHost[] = IEFIX_SETTINGS_HOST;
static_assert(sizeof(kSettingsHost) > 1, "the settings host must not be empty");

// How one rewrite ended. Only tests and diagnostics look at it; the repair goes on either way.
enum class HostsFixResult {
    kReplaced,          // a new file with the output took the old one's place
    kRewrittenInPlace,  // the file could not be replaced (a mount point); rewritten where it is
    kNotOpened,         // missing, not a regular file, or not writable: left untouched
    kLockNotHad,        // another program held the file's rewrite lock for the whole wait
    kReadFailed,        // reading failed part way: left untouched
    kWriteFailed,       // the output could not be stored: left as it was (or put back by the
                        // next run, from the copy an in-place rewrite keeps)
};

class HostsFixer {
  public:
    static HostsFixer& Instance();

    // Rewrites the system hosts file.
    void FixHosts();
    // Rewrites the hosts file at `path`. The file ends up holding exactly the output, or is left
    // as it was; a missing file is not created. Rewrites of this and other instances of the
    // tool take turns. A file that can only be rewritten in place (a file mounted on the name)
    // has its old content kept beside it, or in `stateFolder` when its folder takes no new
    // file, until the new content is complete; without room for that copy it is left as it was.
    // A copy that an interrupted rewrite left is put back first, and temporaries of rewrites
    // that died are removed.
    HostsFixResult FixHostsAt(const std::string& path, const std::string& stateFolder);
    // The same with the tool's state folder (see sys/state_folder.h).
    HostsFixResult FixHostsAt(const std::string& path);

    // Puts back the old content of the system hosts file if a rewrite in place was interrupted
    // (the tool was killed, or the machine stopped, part way through it); for the start of the
    // tool, since the next repair may be far off. False when a kept copy could not be put back
    // (it stays for a later attempt).
    bool RestoreInterruptedRewrite();
    bool RestoreInterruptedRewriteAt(const std::string& path, const std::string& stateFolder);
    // The same with the tool's state folder.
    bool RestoreInterruptedRewriteAt(const std::string& path);

    static void GetHostsPath(std::string& out);
    // `line` without its leading and trailing space characters (0x20 only); a line made only of
    // spaces comes back unchanged.
    static std::string TrimSpaces(const std::string& line);
    // The new content for the hosts text `in`, read in text mode (a CR LF pair is a line feed).
    static std::string RewriteText(const std::string& in);

    HostsFixer(const HostsFixer&) = delete;
    HostsFixer& operator=(const HostsFixer&) = delete;

  private:
    HostsFixer() = default;
};
