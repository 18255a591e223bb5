/*
 * Tests the hand-over of calls to the user-interface thread. Worker threads pass calls in with
 * Synchronize, which waits until the call has run, or with Queue or ForceQueue, which do not wait.
 * The thread marked by SetMainThread runs them in passes each time it calls CheckSynchronize,
 * which reports whether it ran anything. The fixture marks the test's thread as that thread, and
 * at the end it clears the wake hook and drains the queue. The tests cover ordering, exceptions
 * carried back, removal by owner, the wake hook, time-outs, and refusal away from the
 * user-interface thread.
 */
#include "platform/sync/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelvanto::platform::sync {
namespace {

class SyncTest : public ::testing::Test {
  protected:
    // Every call that CheckSynchronize runs later will run on this test's thread.
    void SetUp() override { SetMainThread(); }
    // The hook is cleared first so that draining cannot call a hook that captured the finished
    // test's locals. The loop then repeats until a pass finds nothing to run.
    void TearDown() override {
        SetWakeMainThread(nullptr);
        while (CheckSynchronize()) {
        }
    }

    // Pumps the queue on the UI thread until `done` holds.
    template <typename Done>
    static void PumpUntil(Done done) {
        while (!done()) CheckSynchronize(5);
    }
};

TEST_F(SyncTest, SynchronizeFromManyThreadsRunsEveryCallOnTheUiThread) {
    constexpr int kThreads = 8;
    constexpr int kCallsEach = 200;
    const auto uiThread = std::this_thread::get_id();
    // A plain int with no lock: the test relies on every call running on the UI thread, and
    // wrongThread counts any that did not.
    int counter = 0;  // touched only on the UI thread
    int wrongThread = 0;
    std::atomic<int> finished{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kCallsEach; ++i) {
                Synchronize([&] {
                    ++counter;
                    if (std::this_thread::get_id() != uiThread) ++wrongThread;
                });
            }
            ++finished;
        });
    }
    // Synchronize returns only after its call has run, so once all 8 threads have finished, all 8
    // × 200 = 1600 calls have run.
    PumpUntil([&] { return finished == kThreads; });
    EXPECT_EQ(counter, kThreads * kCallsEach);
    EXPECT_EQ(wrongThread, 0);
}

TEST_F(SyncTest, SynchronizeOnTheUiThreadRunsAtOnce) {
    bool ran = false;
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);
    // The call ran inline, so nothing was queued and the pass finds no work.
    EXPECT_FALSE(CheckSynchronize());
}

TEST_F(SyncTest, SynchronizeWaitsUntilTheCallHasRun) {
    std::atomic<bool> callRan{false};
    std::atomic<bool> sawRunAfterReturn{false};
    std::atomic<bool> returned{false};
    std::jthread worker([&] {
        Synchronize([&] { callRan = true; });
        // Synchronize has returned, so its call must already have run; reading false here would
        // mean it returned early.
        sawRunAfterReturn = callRan.load();
        returned = true;
    });
    PumpUntil([&] { return returned.load(); });
    EXPECT_TRUE(sawRunAfterReturn);
}

TEST_F(SyncTest, QueuedCallsRunInTheOrderHandedOver) {
    std::vector<int> order;
    // The join means all 1000 calls are already queued, so a single pass runs them all, in the
    // order they were queued.
    std::jthread([&] {
        for (int i = 0; i < 1000; ++i) Queue([&order, i] { order.push_back(i); });
    }).join();
    EXPECT_TRUE(CheckSynchronize());
    ASSERT_EQ(order.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(CheckSynchronize());
}

// Calls queued before a Synchronize run ahead of it, so progress is reported before completion.
TEST_F(SyncTest, QueuedAndSynchronizedCallsKeepOneOrder) {
    std::vector<std::string> order;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
        Queue([&] { order.push_back("progress 1"); });
        Queue([&] { order.push_back("progress 2"); });
        Synchronize([&] { order.push_back("completed"); });
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    EXPECT_EQ(order, (std::vector<std::string>{"progress 1", "progress 2", "completed"}));
}

TEST_F(SyncTest, QueueOnTheUiThreadRunsAtOnceAndForceQueueWaitsForThePump) {
    std::vector<int> order;
    // ForceQueue queues the call even on the UI thread, while Queue runs its call at once, so 1
    // comes before 2 and 2 waits for the pass.
    ForceQueue(nullptr, [&] { order.push_back(2); });
    Queue([&] { order.push_back(1); });
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(SyncTest, ExceptionInASynchronizedCallIsRaisedInTheWaitingThread) {
    std::string caught;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
        try {
            Synchronize([] { throw Exception("Export failed"); });
        } catch (const Exception& e) {
            caught = e.Message();
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(caught, "Export failed");
}

// The exception is carried back with its own type, so the worker's catch of std::out_of_range
// matches it.
TEST_F(SyncTest, ExceptionOfAnyTypeCrossesBackWithItsType) {
    bool caughtOutOfRange = false;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
        try {
            Synchronize([] { throw std::out_of_range("index"); });
        } catch (const std::out_of_range&) {
            caughtOutOfRange = true;
        }
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(caughtOutOfRange);
}

// The throw ends the pass after call 1, and call 3 stays queued. The hook is set after the join,
// so the three hand-overs do not count, and the single wake comes from the failed pass asking for
// another.
TEST_F(SyncTest, ExceptionInAQueuedCallLeavesTheLaterCallsQueuedAndWakesAgain) {
    std::atomic<int> wakes{0};
    std::vector<int> order;
    std::jthread([&] {
        Queue([&] { order.push_back(1); });
        Queue([] { throw Exception("handler failed"); });
        Queue([&] { order.push_back(3); });
    }).join();
    SetWakeMainThread([&] { ++wakes; });
    EXPECT_THROW(CheckSynchronize(), Exception);
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

// Owners are identified only by address, so two ints serve as distinct owners.
TEST_F(SyncTest, RemoveQueuedEventsDropsOnlyThatOwnersCalls) {
    int ownerA = 0, ownerB = 0;
    std::vector<std::string> ran;
    std::jthread([&] {
        Queue(&ownerA, [&] { ran.push_back("A1"); });
        Queue(&ownerB, [&] { ran.push_back("B1"); });
        Queue(&ownerA, [&] { ran.push_back("A2"); });
        Queue(&ownerB, [&] { ran.push_back("B2"); });
    }).join();
    RemoveQueuedEvents(&ownerA);
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<std::string>{"B1", "B2"}));
}

// A call that removes destroyedOwner's events while a pass is running also removes the one still
// waiting later in that same pass.
TEST_F(SyncTest, CallRemovingAnotherOwnersEventsStopsThemInTheSamePass) {
    int destroyedOwner = 0, other = 0;
    std::vector<std::string> ran;
    std::jthread([&] {
        Queue(&other, [&] {
            ran.push_back("destroy");
            RemoveQueuedEvents(&destroyedOwner);
        });
        Queue(&destroyedOwner, [&] { ran.push_back("late progress"); });
        Queue(&other, [&] { ran.push_back("other"); });
    }).join();
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<std::string>{"destroy", "other"}));
}

// If the owner's synchronized call were dropped, the worker would never return and PumpUntil would
// not end.
TEST_F(SyncTest, RemoveQueuedEventsKeepsSynchronizedCalls) {
    int owner = 0;
    std::atomic<bool> queued{false}, done{false};
    bool ran = false;
    SetWakeMainThread([&] { queued = true; });
    std::jthread worker([&] {
        Synchronize(&owner, [&] { ran = true; });
        done = true;
    });
    // The hook runs once the call is in the queue; removing the owner's events must spare it.
    while (!queued) std::this_thread::yield();
    RemoveQueuedEvents(&owner);
    PumpUntil([&] { return done.load(); });
    EXPECT_TRUE(ran);
}

// A call handed over while a pass runs is left for the next pass, so the first pass runs only 1.
TEST_F(SyncTest, CallsHandedOverDuringAPassRunInTheNextPass) {
    std::vector<int> order;
    std::jthread([&] {
        Queue([&] {
            order.push_back(1);
            ForceQueue(nullptr, [&] { order.push_back(2); });
        });
    }).join();
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_TRUE(CheckSynchronize());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Two Queue calls and one Synchronize make three hand-overs, and the hook should run once for
// each, on the worker. The latch makes sure workerId is written before the worker first calls the
// hook.
TEST_F(SyncTest, WakeHookIsCalledOnTheHandingOverThreadForEveryHandOver) {
    std::atomic<int> wakes{0};
    std::atomic<bool> hookOnWorker{true};
    std::thread::id workerId;
    std::atomic<bool> done{false};
    SetWakeMainThread([&] {
        ++wakes;
        if (std::this_thread::get_id() == workerId) return;
        hookOnWorker = false;
    });
    std::latch idKnown(1);
    std::jthread worker([&] {
        idKnown.wait();
        Queue([] {});
        Queue([] {});
        Synchronize([] {});
        done = true;
    });
    workerId = worker.get_id();
    idKnown.count_down();
    PumpUntil([&] { return done.load(); });
    worker.join();
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(hookOnWorker);
}

// Only the first Queue finds a hook set; the second call stays queued until TearDown drains it.
TEST_F(SyncTest, RemovedWakeHookIsNoLongerCalled) {
    std::atomic<int> wakes{0};
    SetWakeMainThread([&] { ++wakes; });
    std::jthread([] { Queue([] {}); }).join();
    SetWakeMainThread(nullptr);
    std::jthread([] { Queue([] {}); }).join();
    EXPECT_EQ(wakes, 1);
}

// The hook blocks on the queuing thread until it is released. SetWakeMainThread(nullptr) on
// another thread must not return while that hook is still inside, so inHook reads false
// afterwards.
TEST_F(SyncTest, SettingTheHookWaitsForARunningHookToReturn) {
    std::atomic<bool> inHook{false};
    std::latch hookEntered(1), releaseHook(1);
    SetWakeMainThread([&] {
        inHook = true;
        hookEntered.count_down();
        releaseHook.wait();
        inHook = false;
    });
    std::jthread queuing([] { Queue([] {}); });
    hookEntered.wait();
    std::atomic<bool> hookRunningAfterReset{true};
    std::jthread resetting([&] {
        SetWakeMainThread(nullptr);
        hookRunningAfterReset = inHook.load();
    });
    releaseHook.count_down();
    resetting.join();
    queuing.join();
    EXPECT_FALSE(hookRunningAfterReset);
}

// The hook's throw happens after the call is already queued, so the pass still runs it and
// Synchronize returns.
TEST_F(SyncTest, FailingWakeHookDoesNotUndoTheHandOver) {
    SetWakeMainThread([] { throw std::runtime_error("window gone"); });
    bool ran = false;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
        Synchronize([&] { ran = true; });
        done = true;
    });
    PumpUntil([&] { return done.load(); });
    EXPECT_TRUE(ran);
}

// With nothing queued, a wait of 1 ends with false. The loop then waits up to 60000 per pass until
// the worker's call arrives and runs.
TEST_F(SyncTest, CheckSynchronizeWaitsForWorkUpToItsTimeOut) {
    EXPECT_FALSE(CheckSynchronize(1));
    bool ran = false;
    std::jthread worker([&] { Queue([&] { ran = true; }); });
    while (!CheckSynchronize(60000)) {
    }
    EXPECT_TRUE(ran);
}

// A CheckSynchronize call away from the UI thread throws ESyncError instead of running anything.
TEST_F(SyncTest, CheckSynchronizeOffTheUiThreadIsRefused) {
    bool refused = false;
    std::jthread([&] {
        try {
            CheckSynchronize();
        } catch (const ESyncError&) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
}

TEST_F(SyncTest, IsMainThreadOnlyOnTheThreadThatSetIt) {
    EXPECT_TRUE(HasMainThread());
    EXPECT_TRUE(IsMainThread());
    bool onOther = true;
    std::jthread([&] { onOther = IsMainThread(); }).join();
    EXPECT_FALSE(onOther);
}

// This test has no fixture, so no UI thread has been set; Synchronize then throws an ESyncError
// naming the user-interface thread rather than blocking forever.
TEST(SyncWithoutUiThread, SynchronizeIsRefusedInsteadOfWaitingForever) {
    ASSERT_FALSE(HasMainThread());
    bool refused = false;
    std::jthread([&] {
        try {
            Synchronize([] {});
        } catch (const ESyncError& e) {
            refused = std::string(e.what()).find("user-interface thread") != std::string::npos;
        }
    }).join();
    EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace zelvanto::platform::sync
