// The reporting thread with a delivery and a store the test holds: whoever reports never waits,
// records go out in order, and at the end every record is delivered or stored, never both.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/tool_log_sender.h"

namespace {

using namespace std::chrono_literals;

// Holds whoever passes it until it is opened.
class Gate {
  public:
    void Pass() {
        std::unique_lock<std::mutex> hold(lock_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(hold, [this] { return open_; });
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = true;
        changed_.notify_all();
    }
    // Until someone is held at the gate.
    void WaitForSomeone() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return waiting_ > 0; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
};

ToolLogRecord Event(const std::string& state) {
    ToolLogRecord record;
    record.state = state;
    return record;
}

// What the delivery and the store saw, by state, in order.
struct Outcomes {
    std::mutex lock;
    std::vector<std::string> tried;
    std::vector<std::string> stored;
    std::set<std::string> refused;  // states the server does not take

    ToolLogSender::Deliver Deliver(Gate* gate = nullptr) {
        return [this, gate](const ToolLogRecord& record) {
            if (gate != nullptr) gate->Pass();
            std::lock_guard<std::mutex> hold(lock);
            tried.push_back(record.state);
            return refused.count(record.state) == 0;
        };
    }
    ToolLogSender::Store Store(Gate* gate = nullptr) {
        return [this, gate](const ToolLogRecord& record) {
            if (gate != nullptr) gate->Pass();
            std::lock_guard<std::mutex> hold(lock);
            stored.push_back(record.state);
        };
    }
};

TEST(ToolLogSender, ReportsReturnAtOnceAndGoOutInOrderStoringWhatTheServerRefuses) {
    Outcomes outcomes;
    outcomes.refused = {"2", "5"};
    Gate server;
    ToolLogSender sender(outcomes.Deliver(&server), outcomes.Store());
    // The server holds the first delivery: every report still returns.
    for (const char* state : {"0", "2", "6", "5"}) sender.Send(Event(state));
    server.WaitForSomeone();
    server.Open();

    EXPECT_EQ(sender.Drain(60s), 0u);
    EXPECT_EQ(outcomes.tried, (std::vector<std::string>{"0", "2", "6", "5"}));
    EXPECT_EQ(outcomes.stored, (std::vector<std::string>{"2", "5"}));
}

TEST(ToolLogSender, WhenTimeIsUpTheUnsentAreStoredOnceInOrderAndALateAnswerIsIgnored) {
    for (bool lateAnswerTaken : {true, false}) {
        Outcomes outcomes;
        if (!lateAnswerTaken) outcomes.refused = {"0"};
        Gate server;
        ToolLogSender sender(outcomes.Deliver(&server), outcomes.Store());
        for (const char* state : {"0", "2", "6", "5"}) sender.Send(Event(state));
        server.WaitForSomeone();

        const auto began = std::chrono::steady_clock::now();
        EXPECT_EQ(sender.Drain(50ms), 4u);
        // A bound, not a benchmark: the drain does not wait for the server.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
        EXPECT_EQ(outcomes.stored, (std::vector<std::string>{"0", "2", "6", "5"}));

        // The held delivery ends after all; sending goes on with the next report.
        server.Open();
        sender.Send(Event("7"));
        EXPECT_EQ(sender.Drain(60s), 0u);
        EXPECT_EQ(outcomes.tried, (std::vector<std::string>{"0", "7"})) << lateAnswerTaken;
        EXPECT_EQ(outcomes.stored, (std::vector<std::string>{"0", "2", "6", "5"}))
            << lateAnswerTaken;
    }
}

TEST(ToolLogSender, TheDrainLetsAStoreUnderWayFinishBeforeStoringTheRest) {
    Outcomes outcomes;
    Gate disk;
    Gate server;  // holds "2" once "0" is stored, so that it is still unsent when time is up
    ToolLogSender sender(
        [&server](const ToolLogRecord& record) {
            if (record.state == "2") server.Pass();
            return false;
        },
        outcomes.Store(&disk));
    sender.Send(Event("0"));
    disk.WaitForSomeone();  // the sending thread is storing "0"
    sender.Send(Event("2"));

    std::thread slowDisk([&disk] {
        std::this_thread::sleep_for(100ms);
        disk.Open();
    });
    EXPECT_EQ(sender.Drain(0ms), 1u);
    slowDisk.join();
    EXPECT_EQ(outcomes.stored, (std::vector<std::string>{"0", "2"}));
    server.Open();
}

}  // namespace

// The reports of the start wait for the window's first frame: nothing goes out while they are
// held, everything goes out in order once they are resumed, once the hold's bound has passed, or
// once the drain at exit begins.
TEST(ToolLogSender, HeldReportsWaitForTheResumeTheBoundOrTheDrain) {
    auto triedNow = [](Outcomes& outcomes) {
        std::lock_guard<std::mutex> hold(outcomes.lock);
        return outcomes.tried;
    };
    auto waitForTried = [&](Outcomes& outcomes, size_t count) {
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (triedNow(outcomes).size() < count && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(5ms);
        }
        return triedNow(outcomes);
    };
    const std::vector<std::string> all{"0", "2", "6", "5"};
    {
        Outcomes outcomes;
        ToolLogSender sender(outcomes.Deliver(), outcomes.Store());
        sender.HoldDeliveries(60s);
        for (const std::string& state : all) sender.Send(Event(state));
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(triedNow(outcomes).empty()) << "a held report went out";
        sender.ResumeDeliveries();
        EXPECT_EQ(waitForTried(outcomes, all.size()), all) << "resumed";
    }
    {
        Outcomes outcomes;
        ToolLogSender sender(outcomes.Deliver(), outcomes.Store());
        const auto held = std::chrono::steady_clock::now();
        sender.HoldDeliveries(300ms);
        for (const std::string& state : all) sender.Send(Event(state));
        EXPECT_EQ(waitForTried(outcomes, all.size()), all) << "never resumed";
        EXPECT_GE(std::chrono::steady_clock::now() - held, 300ms);
    }
    {
        Outcomes outcomes;
        outcomes.refused = {"6"};
        ToolLogSender sender(outcomes.Deliver(), outcomes.Store());
        sender.HoldDeliveries(60s);
        for (const std::string& state : all) sender.Send(Event(state));
        EXPECT_EQ(sender.Drain(60s), 0u);
        EXPECT_EQ(triedNow(outcomes), all) << "drained while held";
        EXPECT_EQ(outcomes.stored, std::vector<std::string>{"6"});
    }
}
