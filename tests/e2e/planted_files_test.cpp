// The root tool against an ordinary user ("nobody") who owns the tool's folder, as when a user
// builds the tool in their home and starts it with sudo: files planted there, copies of the old
// hosts content put back, and locks held on the folders the tool writes in. Nothing planted is
// written, trusted or waited for: the tool keeps its files in its private state folder, says
// so, and repairs as usual.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "e2e/sandboxed_tool_test.h"
#include "platform/kernel/file_rewrite.h"
#include "support/unprivileged.h"

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kStateFolder[] = "/var/lib/" IEFIX_EXECUTABLE_NAME "/";
constexpr char kLoopbackLine[] = "127.0.0.1 " IEFIX_SETTINGS_HOST;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

size_t SectionCount(const std::string& ini) {
    size_t sections = 0;
    for (size_t at = ini.find('['); at != std::string::npos; at = ini.find("\n[", at + 1))
        ++sections;
    return sections;
}

// A process of nobody's holding exclusive flock locks on `folders` until it is killed.
class LocksHeldByNobody {
  public:
    explicit LocksHeldByNobody(const std::vector<std::string>& folders) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(1);
            for (const std::string& folder : folders) {
                int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
                if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
            }
            if (write(ready[1], "1", 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(ready[1]);
        char byte = 0;
        held_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~LocksHeldByNobody() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }

  private:
    pid_t pid_ = -1;
    bool held_ = false;
};

class AgainstTheFolderOwner : public SandboxedToolTest {
  protected:
    // Enters the sandbox; with `userOwnsToolFolder` the tool's folder and all in it belong to
    // nobody.
    void Enter(bool userOwnsToolFolder) {
        SandboxOptions options;
        options.toolLogServer = false;  // every event goes to the offline store
        EnterSandbox(options);
        if (!Ready() || !userOwnsToolFolder) return;
        namespace fs = std::filesystem;
        ASSERT_EQ(lchown(sandbox_->toolFolder().c_str(), kNobody, kNobody), 0);
        for (const auto& entry : fs::recursive_directory_iterator(sandbox_->toolFolder()))
            ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }

    bool StartTool() {
        StartDriver(false);
        const bool started = driver_->Start();
        EXPECT_TRUE(started) << driver_->failure();
        return started;
    }

    // The repair ran through the page and changed the hosts file as it should.
    void ExpectRepaired() {
        EXPECT_TRUE(driver_->FullRepair()) << driver_->failure();
        const std::string hosts = sandbox_->HostsNow();
        EXPECT_EQ(hosts.rfind(sandbox_->hostsBefore().substr(0, 20), 0), 0u) << hosts;
        EXPECT_NE(hosts.find(kLoopbackLine), std::string::npos) << hosts;
    }
};

// What nobody plants, and how to tell afterwards that the tool left it alone.
struct Planted {
    const char* kind;
    std::function<bool(const std::string& toolFolder)> plantAsRoot;  // done first, as root
    std::function<bool(const std::string& toolFolder)> plantAsNobody;
    std::function<void(const std::string& toolFolder)> expectUntouched;
};

constexpr char kRootOnly[] = "/tmp/root-only";
constexpr char kNobodysFile[] = "/tmp/nobodys-file";

const Planted kPlanted[] = {
    {"a link in the offline store's place, to a file only root may write",
     [](const std::string&) {
         return Write(kRootOnly, "root only\n") && chmod(kRootOnly, 0600) == 0;
     },
     [](const std::string& folder) {
         return symlink(kRootOnly, (folder + "LogIni.ini").c_str()) == 0;
     },
     [](const std::string&) { EXPECT_EQ(Read(kRootOnly), "root only\n"); }},
    {"a FIFO in the offline store's place", nullptr,
     [](const std::string& folder) { return mkfifo((folder + "LogIni.ini").c_str(), 0666) == 0; },
     [](const std::string& folder) {
         struct stat st;
         ASSERT_EQ(lstat((folder + "LogIni.ini").c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
     }},
    {"a hard link in the offline store's place, to a file of the user's elsewhere", nullptr,
     [](const std::string& folder) {
         return Write(kNobodysFile, "the user's own\n") &&
                link(kNobodysFile, (folder + "LogIni.ini").c_str()) == 0;
     },
     [](const std::string&) { EXPECT_EQ(Read(kNobodysFile), "the user's own\n"); }},
    {"a recovery copy of the hosts file made by the user", nullptr,
     [](const std::string& folder) {
         return Write(RecoveryCopyPath(IEFIX_HOSTS_FILE, folder),
                      RecoveryCopyBytes(IEFIX_HOSTS_FILE, "planted\n"));
     },
     nullptr},
    // A copy of root's own, taken away during an earlier repair and put back now: genuine, but
    // out of date.
    {"a recovery copy of root's own put back later",
     [](const std::string& folder) {
         return Write(RecoveryCopyPath(IEFIX_HOSTS_FILE, folder),
                      RecoveryCopyBytes(IEFIX_HOSTS_FILE, "stolen\n"));
     },
     nullptr, nullptr},
};

TEST_F(AgainstTheFolderOwner, PlantedFilesAreNeitherWrittenNorTrusted) {
    for (const Planted& planted : kPlanted) {
        SCOPED_TRACE(planted.kind);
        driver_.reset();
        sandbox_.reset();
        Enter(true);  // a sandbox of its own for each
        if (IsSkipped() || HasFatalFailure()) return;
        const std::string folder = sandbox_->toolFolder();
        ASSERT_TRUE(!planted.plantAsRoot || planted.plantAsRoot(folder));
        ASSERT_EQ(planted.plantAsNobody
                      ? RunUnprivileged([&] { return planted.plantAsNobody(folder) ? 0 : 1; })
                      : 0,
                  0);
        if (!StartTool()) continue;
        EXPECT_EQ(sandbox_->HostsNow(), sandbox_->hostsBefore()) << "changed at start";
        ExpectRepaired();
        EXPECT_EQ(SectionCount(Read(std::string(kStateFolder) + "LogIni.ini")), 4u)
            << "the events were not kept in the private state folder";
        if (planted.expectUntouched) planted.expectUntouched(folder);
    }
}

// flock locks of an ordinary user on the hosts file's folder and on the tool's folder make the
// tool wait for nothing: the window comes, the repair runs, the events are stored.
TEST_F(AgainstTheFolderOwner, LocksOfAnOrdinaryUserDelayNothing) {
    Enter(false);
    if (IsSkipped() || HasFatalFailure()) return;
    LocksHeldByNobody locks(
        {std::filesystem::path(IEFIX_HOSTS_FILE).parent_path().string(), sandbox_->toolFolder()});
    ASSERT_TRUE(locks.held());
    if (!StartTool()) return;
    ExpectRepaired();
    EXPECT_EQ(SectionCount(sandbox_->LogIniText()), 4u);
}

}  // namespace
