// The repair itself: comment out every hosts line that names the browser's online settings host
// and map that host to the loopback address at the end of the file.
#pragma once

#include <functional>
#include <optional>
#include <string>

constexpr const char kSettingsHost[] = IEFIX_SETTINGS_HOST;
static_assert(sizeof(kSettingsHost) > 1, "the settings host must not be empty");

// How one rewrite ended. On the failures errno says why (EINVAL for a file that is not a
// regular file).
enum class HostsFixResult {
    kReplaced,          // a new file with the output took the old one's place
    kRewrittenInPlace,  // the file could not be replaced (a mount point); rewritten where it is
    kNotOpened,         // missing, not a regular file, or not writable: left untouched
    kLockNotHad,        // another program held the file's rewrite lock for the whole wait
    kReadFailed,        // reading failed part way: left untouched
    kWriteFailed,       // the output could not be stored: left as it was (or put back by the
                        // next run, from the copy an in-place rewrite keeps)
    kDeclined,          // the edit asked for no change: left untouched
};

// Decides a hosts file's new content from its present one, with the rewrite's turn held, so
// nothing else rewrites the file in between: `file` is the real file (links resolved), `fd`
// open on it for reading and writing. No content leaves the file as it is (kDeclined).
using HostsEdit = std::function<std::optional<std::string>(const std::string& file, int fd,
                                                           const std::string& present)>;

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
    // Replaces the content of the hosts file at `path` with what `edit` makes of it, with the
    // guarantees of FixHostsAt; the repair and its undo both go through here.
    HostsFixResult EditHostsAt(const std::string& path, const std::string& stateFolder,
                               const HostsEdit& edit);
    HostsFixResult EditHostsAt(const std::string& path, const HostsEdit& edit);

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
    // Whether the hosts text `text` puts the settings host on the loopback address: its last
    // effective line (neither empty nor a comment) maps 127.0.0.1 to the host among its names,
    // and no effective line maps the host anywhere else.
    static bool MapsHostToLoopback(const std::string& text);

    HostsFixer(const HostsFixer&) = delete;
    HostsFixer& operator=(const HostsFixer&) = delete;

  private:
    HostsFixer() = default;
};
