/*
 * Checks how undelivered tool-log events are written as INI sections. It covers the identity a
 * fresh record takes from its process, how a UTC moment becomes a section name, the exact stored
 * text, the cutting of long values, a folder that cannot be written, and concurrent stores from
 * two forked processes. Most tests build records through Record, which fixes every field except
 * state and data, so Section can spell out the expected file text. Each test stores with
 * StoreToolLogSection into its own TempDir and reads the whole file back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "report/offline_store.h"
#include "report/tool_log_record.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "sys/identity.h"

namespace {

// Fields not set here, such as the day of week and milliseconds, stay zero from the
// value-initialisation.
SYSTEMTIME Utc(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    return t;
}

// Identity fields are fixed rather than taken from this process, so the stored text is the same
// whichever process runs the test. The uid has the six hex pairs that the fresh-record test
// accepts.
ToolLogRecord Record(const std::string& state, const std::string& data) {
    ToolLogRecord record;
    record.ename = "12";
    record.runid = "7788";
    record.uid = "00-1A-2B-3C-4D-5E";
    record.pid = "4242";
    record.state = state;
    record.data = data;
    record.t = "1709314200";
    return record;
}

// Expected text of one section with LF line breaks: the bracketed name, then nine key lines in
// store order. Remarks and key are empty because Record leaves them so.
std::string Section(const std::string& name, const std::string& state, const std::string& data) {
    return "[" + name + "]\nename=12\nrunid=7788\nuid=00-1A-2B-3C-4D-5E\npid=4242\nstate=" + state +
           "\ndata=" + data + "\nremarks=\nt=1709314200\nkey=\n";
}

TEST(ToolLogRecord, FreshRecordDescribesThisProcessNow) {
    std::string ename, runid;
    GetToolIdentity(ename, runid);
    // The record is built between two clock readings, so its t must fall within them even if the
    // second ticks over.
    const long long before = static_cast<long long>(std::time(nullptr));
    ToolLogRecord record;
    const long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_EQ(record.ename, ename);
    EXPECT_EQ(record.runid, runid);
    EXPECT_TRUE(record.uid.empty() ||
                std::regex_match(record.uid, std::regex("([0-9A-F]{2}-){5}[0-9A-F]{2}")))
        << record.uid;
    EXPECT_EQ(record.pid, std::to_string(getpid()));
    EXPECT_GE(std::stoll(record.t), before);
    EXPECT_LE(std::stoll(record.t), after);
    EXPECT_EQ(record.state + record.data + record.remarks + record.key, "");
}

TEST(OfflineStore, SectionNamesRunTheHourFrom08To31WithoutChangingTheDate) {
    struct Case {
        SYSTEMTIME utc;
        const char* name;
    };
    // Each hour is the UTC hour plus 8 while the date stays the UTC date. So 17 becomes 25, and 23
    // becomes 31 on 31 December rather than rolling into the next year. 0 becomes 08, with two
    // digits, and 16 becomes 24.
    const Case cases[] = {
        {Utc(2024, 3, 1, 17, 30, 0), "sec_20240301_253000"},
        {Utc(2023, 12, 31, 23, 59, 59), "sec_20231231_315959"},
        {Utc(2024, 1, 5, 0, 0, 0), "sec_20240105_080000"},
        {Utc(2024, 11, 9, 16, 0, 1), "sec_20241109_240001"},
    };
    for (const auto& c : cases) EXPECT_EQ(OfflineSectionName(c.utc), c.name);
}

TEST(OfflineStore, WritesNineLinesEndingWithAnEmptyKey) {
    TempDir dir;
    const std::string file = dir.File("LogIni.ini");
    ASSERT_TRUE(StoreToolLogSection(Record("0", ""), Utc(2024, 3, 1, 17, 30, 0), file));
    EXPECT_EQ(TempDir::Read(file), Section("sec_20240301_253000", "0", ""));
}

TEST(OfflineStore, EventsOfTheSameSecondAreAllKeptAndOtherSectionsUntouched) {
    TempDir dir;
    const std::string file = dir.File("LogIni.ini");
    // A hand-written file that already holds the plain name of the stored second plus an unrelated
    // section; both must survive byte for byte.
    const std::string before =
        "; written by hand\r\n[sec_20240301_253000]\r\nstate=from an earlier run\r\n[Other]\r\n"
        "a = 1\r\n";
    TempDir::Write(file, before);
    const SYSTEMTIME second = Utc(2024, 3, 1, 17, 30, 0);
    ASSERT_TRUE(StoreToolLogSection(Record("6", "5"), second, file));
    ASSERT_TRUE(StoreToolLogSection(Record("5", ""), second, file));
    ASSERT_TRUE(StoreToolLogSection(Record("0", ""), Utc(2024, 3, 1, 17, 30, 1), file));
    // The existing section holds the plain name, so the two stores in that second get the suffixes
    // _2 and _3. The next second's plain name is still free.
    std::string expected = Section("sec_20240301_253000_2", "6", "5") +
                           Section("sec_20240301_253000_3", "5", "") +
                           Section("sec_20240301_253001", "0", "");
    // The file's own CR LF line breaks carry over to the new sections.
    expected = std::regex_replace(expected, std::regex("\n"), "\r\n");
    EXPECT_EQ(TempDir::Read(file), before + expected);
}

TEST(OfflineStore, LongValuesAreCutToTheirLineAtACharacterBoundary) {
    TempDir dir;
    const std::string file = dir.File("LogIni.ini");
    ToolLogRecord record = Record("0", std::string(20000, 'd'));
    record.remarks = std::string(2000, 'r');
    std::string wide;  // "修" is three bytes: 253 bytes of room hold 84 of them
    for (int i = 0; i < 100; ++i) wide += "\xE4\xBF\xAE";
    record.ename = wide;
    ASSERT_TRUE(StoreToolLogSection(record, Utc(2024, 3, 1, 17, 30, 0), file));
    const std::string text = TempDir::Read(file);
    // 84 characters take 252 bytes; an 85th would need 255 of the 253 bytes of room, so it is left
    // out whole rather than split. The data line keeps 12994 characters and the remarks line keeps
    // 1291.
    EXPECT_NE(text.find("\nename=" + wide.substr(0, 84 * 3) + "\n"), std::string::npos);
    EXPECT_NE(text.find("\ndata=" + std::string(12994, 'd') + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nremarks=" + std::string(1291, 'r') + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nkey=\n"), std::string::npos);
}

TEST(OfflineStore, AReadOnlyFolderLosesTheEventButNothingElse) {
    TempDir dir;
    const std::string folder = dir.File("ro/");
    const std::string file = folder + "LogIni.ini";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string before = Section("sec_20240301_253000", "0", "");
    TempDir::Write(file, before);
    // With the folder at 0555, no entry can be added, removed or renamed in it. The store runs
    // unprivileged because a privileged process is not held back by these mode bits.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    int result = RunUnprivileged([&] {
        return StoreToolLogSection(Record("2", "2"), Utc(2024, 3, 1, 17, 30, 0), file) ? 1 : 0;
    });
    // Write permission is restored before any check can end the test, so TempDir can still remove
    // the folder.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TempDir::Read(file), before);
    // Exactly one entry: the failed store left no extra file beside the original.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

// Two tool processes storing at once, all in the same second: every event gets a section of its
// own and no store fails.
TEST(OfflineStore, TwoProcessesStoringAtOnceLoseNoEvent) {
    constexpr int kEventsEach = 100;
    TempDir dir;
    const std::string file = dir.File("LogIni.ini");
    const SYSTEMTIME second = Utc(2024, 3, 1, 17, 30, 0);
    pid_t children[2];
    for (pid_t& child : children) {
        // Each child stores events with state set to its pid and data set to the index, so the
        // pair state/data tells every event apart.
        child = fork();
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < kEventsEach; ++i) {
                if (!StoreToolLogSection(Record(std::to_string(getpid()), std::to_string(i)),
                                         second, file)) {
                    ++failed;
                }
            }
            // _exit skips exit handlers inherited from the parent, such as the test framework's.
            // The failure count, at most 100, fits in an exit status.
            _exit(failed);
        }
        ASSERT_GT(child, 0);
    }
    int failed = 0;
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        failed += WEXITSTATUS(status);
    }
    const std::string text = TempDir::Read(file);
    std::set<std::string> events;  // "state/data": which process, which of its events
    const std::regex section(
        "\\[(sec_20240301_253000(_[0-9]+)?)\\]\nename=12\nrunid=7788\nuid=00-1A-2B-3C-4D-5E\n"
        "pid=4242\nstate=([0-9]+)\ndata=([0-9]+)\nremarks=\nt=1709314200\nkey=\n");
    std::set<std::string> names;
    size_t covered = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), section), end; it != end; ++it) {
        names.insert((*it)[1]);
        events.insert((*it)[3].str() + "/" + (*it)[4].str());
        // The matches never overlap, so when the summed match lengths equal the file size, whole
        // sections cover the entire file.
        covered += static_cast<size_t>(it->length());
    }
    std::printf("%d stores failed, %zu of %d events kept\n", failed, events.size(),
                2 * kEventsEach);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(events.size(), 2u * kEventsEach);
    EXPECT_EQ(names.size(), 2u * kEventsEach);
    EXPECT_EQ(covered, text.size()) << "the file holds something besides whole sections";
}

}  // namespace
