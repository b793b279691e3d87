// Another program started by a test, with its standard output read back line by line. Killed
// (SIGKILL) when the object goes, unless it has ended already.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

class SpawnedProcess {
  public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is the program's path
        std::vector<std::string> env;   // NAME=value entries added to ours or replacing them
        bool asNobody = false;          // drop to the user "nobody" (65534) first, when root
        bool captureStdout = true;
        bool discardStderr = false;  // for chatty programs
    };

    explicit SpawnedProcess(const Options& options);
    ~SpawnedProcess();
    SpawnedProcess(const SpawnedProcess&) = delete;
    SpawnedProcess& operator=(const SpawnedProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line the program prints, without its line feed; nullopt when it prints nothing
    // more within the time.
    std::optional<std::string> ReadLine(int timeoutMs = 10000);
    // Waits for the end: the exit status, or -1 when it did not end normally.
    int Wait();
    // Like Wait, but gives up after timeoutMs; nullopt while it still runs.
    std::optional<int> WaitFor(int timeoutMs);
    // Asks it to end (SIGTERM) and waits for that.
    void Stop();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::string pending_;
};
