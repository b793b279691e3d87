// The result of a test's child process (a death test's statement, a forked namespace), which
// the test itself does not see.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

// A test's child process does not report its failures to the test: it prints them to standard
// error, which the death test shows, and exits with 1 when there was any.
inline int PrintFailuresOfChild() {
    const testing::TestResult* result =
        testing::UnitTest::GetInstance()->current_test_info()->result();
    for (int i = 0; i < result->total_part_count(); ++i) {
        const testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?",
                         part.line_number(), part.message());
    }
    std::fflush(nullptr);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

[[noreturn]] inline void ExitWithTestResult() {
    _exit(PrintFailuresOfChild());
}
