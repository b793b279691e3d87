// A private X server for a test: Xvfb on a display number it picks itself, stopped with the
// object. Tests of the X11 display and the whole-program tests run their windows on it.
#pragma once

#include <sys/types.h>

#include <string>

class Xvfb {
  public:
    // Starts the server with one screen of the given size (24-bit colour); waits until it
    // accepts connections. When it cannot start, available() is false and reason() says why.
    explicit Xvfb(int width = 1280, int height = 800);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool available() const { return pid_ > 0; }
    const std::string& reason() const { return reason_; }
    // The display name for clients (":N").
    const std::string& display() const { return display_; }
    // Ends the server at once, as a crash would, and waits until it is gone.
    void Kill();

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string reason_;
};
