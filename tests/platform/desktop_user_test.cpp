// Who the desktop user is, from each source an elevated tool has, and the sources it must not
// believe: root, ids without an account, records and files that another user could have made.
#include "platform/shell/desktop_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace {

// The uid the tests expect to belong to the account named "nobody". It is also the owner given to
// the authority file, so every source that points at it should resolve to this uid.
constexpr unsigned kNobody = 65534;

// Without root, the elevation markers are ignored. pkexecUid says "0" here, yet the result is the
// effective uid's own account, looked up down to its name.
TEST(DesktopUser, NotElevatedItIsTheProcesssOwnUser) {
    DesktopUserSources sources;
    sources.effectiveUid = kNobody;
    sources.pkexecUid = "0";  // whatever the environment says
    std::optional<DesktopUser> user = FindDesktopUser(sources);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->uid, kNobody);
    EXPECT_EQ(user->name, "nobody");
}

// Skipped unless run as root, because chowning a file to kNobody and owning a file as root both
// need it. Each case runs with effectiveUid 0 and fills only some sources. For example, "pkexec by
// root, then sudo" passes over the root pkexec marker and takes sudo's 65534. ":7.0" must still
// match the :7 record.
TEST(DesktopUser, ElevatedItComesFromTheMarkersOrTheDisplaysOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "records and files of other users need root to make";
    TempDir dir;
    // logind's records: a root-only folder, and one anyone could have written to.
    const std::string sessions = dir.File("sessions");
    const std::string openSessions = dir.File("open-sessions");
    // Both folders get the same two records: c2 ties display :7 to kNobody and c3 ties :9 to root.
    // After the chmod below, only the folders' modes differ.
    for (const std::string& folder : {sessions, openSessions}) {
        mkdir(folder.c_str(), 0755);
        TempDir::Write(folder + "/c2", "UID=" + std::to_string(kNobody) + "\nDISPLAY=:7\n");
        TempDir::Write(folder + "/c3", "UID=0\nDISPLAY=:9\n");
    }
    // The "records anyone could write" case rests on this mode: the same :7 record that resolves
    // in sessions must be refused here.
    chmod(openSessions.c_str(), 0777);
    const std::string nobodysAuthority = dir.File("nobody.Xauthority");
    TempDir::Write(nobodysAuthority, "cookie");
    // The "authority file's owner" case expects this owner. A refused chown stops the test here
    // instead of letting later cases fail for a different reason.
    ASSERT_EQ(chown(nobodysAuthority.c_str(), kNobody, kNobody), 0);
    const std::string linkToIt = dir.File("link.Xauthority");
    // A link to the nobody-owned file, so the link case differs from the owner case only in being
    // a symlink.
    ASSERT_EQ(symlink(nobodysAuthority.c_str(), linkToIt.c_str()), 0);
    const std::string rootsAuthority = dir.File("root.Xauthority");
    // Written while running as root, so root owns it, and the case that uses it expects no user.
    TempDir::Write(rootsAuthority, "cookie");

    // A null string field or an empty path means that source is absent. expected is nullopt
    // wherever no desktop user may be found.
    struct Case {
        const char* what;
        const char* pkexecUid;
        const char* sudoUid;
        const char* display;
        std::string xauthority;
        std::string sessionsFolder;
        std::optional<unsigned> expected;
    } cases[] = {
        {"pkexec", "65534", nullptr, nullptr, "", "", kNobody},
        {"pkexec by root, then sudo", "0", "65534", nullptr, "", "", kNobody},
        {"a root shell", nullptr, nullptr, nullptr, "", "", std::nullopt},
        {"sudo by root", nullptr, "0", nullptr, "", "", std::nullopt},
        {"a uid without an account", "3999999999", nullptr, nullptr, "", "", std::nullopt},
        {"not a number", "65534x", "-1", nullptr, "", "", std::nullopt},
        {"logind's session of the display", nullptr, nullptr, ":7.0", "", sessions, kNobody},
        {"a display whose session is root's", nullptr, nullptr, ":9", "", sessions, std::nullopt},
        {"a display without a session", nullptr, nullptr, ":8", "", sessions, std::nullopt},
        {"records anyone could write", nullptr, nullptr, ":7", "", openSessions, std::nullopt},
        {"the authority file's owner", nullptr, nullptr, ":8", nobodysAuthority, sessions, kNobody},
        {"an authority file that is a link", nullptr, nullptr, ":8", linkToIt, "", std::nullopt},
        {"root's authority file", nullptr, nullptr, ":8", rootsAuthority, "", std::nullopt},
        {"a relative authority path", nullptr, nullptr, ":8", "nobody.Xauthority", "",
         std::nullopt},
    };
    for (const Case& c : cases) {
        DesktopUserSources sources;
        sources.effectiveUid = 0;
        sources.pkexecUid = c.pkexecUid;
        sources.sudoUid = c.sudoUid;
        sources.display = c.display;
        // An empty path becomes a null pointer, so the source reads as unset rather than as an
        // empty string.
        sources.xauthority = c.xauthority.empty() ? nullptr : c.xauthority.c_str();
        // Cases without records point at a path the test never creates, so no logind record can
        // match them.
        sources.sessionsFolder = c.sessionsFolder.empty() ? dir.File("none") : c.sessionsFolder;
        std::optional<DesktopUser> user = FindDesktopUser(sources);
        std::optional<unsigned> uid;
        // Only the uid is compared. A found user is reduced to its uid and a missing one stays
        // nullopt, so the two optionals compare directly.
        if (user) uid = user->uid;
        EXPECT_EQ(uid, c.expected) << c.what;
    }
}

// Loader, GIO module and PATH values are planted before the environment is built. A copied entry
// would then show in env.
TEST(DesktopUser, TheEnvironmentIsMadeFromScratch) {
    setenv("GIO_EXTRA_MODULES", "/tmp/planted", 1);
    setenv("LD_PRELOAD", "/tmp/planted.so", 1);
    setenv("PATH", "/tmp/planted:/usr/bin", 1);
    std::optional<DesktopUser> nobody = LookUpAccount(kNobody);
    ASSERT_TRUE(nobody.has_value());
    std::vector<std::string> env = DesktopUserEnvironment(*nobody);
    // Undone right after the call. PATH is set to a plain system list, not back to whatever it
    // held before.
    unsetenv("GIO_EXTRA_MODULES");
    unsetenv("LD_PRELOAD");
    setenv("PATH", "/usr/bin:/bin", 1);
    for (const std::string& entry : env) {
        // The name is everything before the first '='. An entry without '=' keeps its whole text,
        // because find returns npos and substr runs to the end.
        const std::string name = entry.substr(0, entry.find('='));
        // Every entry must come from this list. LD_PRELOAD and GIO_EXTRA_MODULES are not on it, so
        // copying either one fails here.
        EXPECT_TRUE(name == "HOME" || name == "USER" || name == "LOGNAME" || name == "PATH" ||
                    name == "DISPLAY" || name == "LANG" || name == "LC_ALL" ||
                    name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
                    name == "XDG_RUNTIME_DIR" || name == "DBUS_SESSION_BUS_ADDRESS")
            << entry;
    }
    auto has = [&](const std::string& entry) {
        return std::find(env.begin(), env.end(), entry) != env.end();
    };
    EXPECT_TRUE(has("HOME=" + nobody->home));
    EXPECT_TRUE(has("USER=nobody"));
    // PATH must be exactly the fixed system value, not the planted one.
    EXPECT_TRUE(has(std::string("PATH=") + kSystemProgramPath));
}

}  // namespace
