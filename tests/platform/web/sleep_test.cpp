// The page's waits: even a wait of 0, the one after a frame that took its
// whole 50 ms, gives the browser its turn.
#include <emscripten.h>
#include <gtest/gtest.h>

#include "platform/console.h"

EM_JS(void, strata_test_queue_task, (), {
    Module['strataTurns'] = 0;
    setTimeout(function() { Module['strataTurns'] += 1; }, 0);
});

EM_JS(int, strata_test_tasks_run, (), { return Module['strataTurns']; });

namespace {

// How many of the browser's tasks ran during the wait: one is queued before it.
int browserTurnsDuring(int waitMillis) {
    strata_test_queue_task();
    platform::sleepMillis(waitMillis);
    return strata_test_tasks_run();
}

TEST(WebWait, EvenAWaitOfZeroLetsTheBrowserRun) {
    EXPECT_EQ(browserTurnsDuring(0), 1);
    EXPECT_EQ(browserTurnsDuring(-5), 1) << "a frame later than its 50 ms";
    EXPECT_EQ(browserTurnsDuring(1), 1);
}

}  // namespace
