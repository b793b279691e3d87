// Threads of one process storing undelivered events into one file at the same moment.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "report/offline_store.h"
#include "report/tool_log_record.h"
#include "support/temp_dir.h"

namespace {

// Four threads store 25 events each, all in the same second: each event gets a section of its
// own, as between processes.
TEST(OfflineStoreThreads, ThreadsStoringAtOnceLoseNoEvent) {
    constexpr int kThreads = 4;
    constexpr int kEventsEach = 25;
    TempDir dir;
    const std::string file = dir.File("LogIni.ini");
    SYSTEMTIME second{};
    second.wYear = 2024;
    second.wMonth = 3;
    second.wDay = 1;
    second.wHour = 17;
    second.wMinute = 30;

    // Records are made beforehand: only the storing runs at once.
    std::vector<std::vector<ToolLogRecord>> records(kThreads,
                                                    std::vector<ToolLogRecord>(kEventsEach));
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEventsEach; ++i) {
            records[t][i].state = std::to_string(t);
            records[t][i].data = std::to_string(i);
        }
    }
    std::vector<std::thread> threads;
    std::vector<int> failed(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (const ToolLogRecord& record : records[t]) {
                if (!StoreToolLogSection(record, second, file)) ++failed[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();

    const std::string text = TempDir::Read(file);
    std::set<std::string> events;
    const std::regex stored("\nstate=([0-9]+)\ndata=([0-9]+)\n");
    for (std::sregex_iterator it(text.begin(), text.end(), stored), end; it != end; ++it)
        events.insert((*it)[1].str() + "/" + (*it)[2].str());
    EXPECT_EQ(failed, std::vector<int>(kThreads, 0));
    EXPECT_EQ(events.size(), static_cast<size_t>(kThreads * kEventsEach));
}

}  // namespace
