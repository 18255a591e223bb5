/*
 * Tests for TBackgroundWorker, which runs its OnDoWork handler on a thread of its own and queues
 * progress and completion events back to the main thread. Those events run only when the main
 * thread pumps the shared queue with CheckSynchronize. The fixture marks the test thread as main,
 * turns on progress and cancellation, and logs each progress and completion callback into
 * Recorded. Most tests then call RunWorkerAsync and pump until the completion handler has run.
 * Other tests cover refusals, the meaning of the cancel flags, reuse, destruction from handlers or
 * other threads, and running with no main thread.
 */
#include "jobs/BackgroundWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/Sync.h"

namespace zelvanto {
namespace {

namespace sync = platform::sync;

// A plain object whose address is passed through std::any, so tests can check that a pointer
// arrives at the other side unchanged.
struct FakeJob {
    std::string name;
};

// What the UI-thread handlers saw, in order.
struct Recorded {
    std::vector<std::string> events;
    std::vector<int> percents;
    bool completed = false;
    bool completedOnUiThread = false;
    // Starts true, so a test expecting false passes only after the completion handler has
    // overwritten it.
    bool busyInCompletion = true;
    std::any result;
    std::string errorMessage;
    bool hadError = false;
    bool cancelled = false;
};

class BackgroundWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test thread becomes the UI thread, so events queued by the worker run here whenever
        // this thread pumps.
        sync::SetMainThread();
        worker = std::make_unique<TBackgroundWorker>();
        // Both flags start on so the ordinary paths work; refusal tests turn one off before
        // acting.
        worker->SetWorkerReportsProgress(true);
        worker->SetWorkerSupportsCancellation(true);
        worker->SetOnProgressChanged(
            [this](TCustomBackgroundWorker*, TProgressChangedEventArgs& e) {
                recorded.events.push_back("progress " + std::to_string(e.PercentProgress()));
                recorded.percents.push_back(e.PercentProgress());
            });
        worker->SetOnRunWorkerCompleted(
            [this](TCustomBackgroundWorker* sender, TRunWorkerCompletedEventArgs& e) {
                recorded.events.push_back("completed");
                recorded.completed = true;
                // Taken inside the handler, so a test can prove the completion was marshalled to
                // the UI thread rather than run on the work thread.
                recorded.completedOnUiThread = sync::IsMainThread();
                recorded.busyInCompletion = sender->IsBusy();
                recorded.result = e.Result();
                // Error() is reduced to a yes/no here; the text is taken separately from
                // ErrorMessage().
                recorded.hadError = static_cast<bool>(e.Error());
                recorded.errorMessage = e.ErrorMessage();
                recorded.cancelled = e.Cancelled();
            });
    }

    // The worker is destroyed first, then the queue is drained until a pump runs nothing, so no
    // queued call survives into the next test.
    void TearDown() override {
        worker.reset();
        while (sync::CheckSynchronize()) {
        }
    }

    // Spins on CheckSynchronize(5) until the fixture's completion handler sets completed; it never
    // returns if the completion is not delivered, and it relies on that handler not having been
    // replaced.
    void PumpUntilCompleted() {
        while (!recorded.completed) sync::CheckSynchronize(5);
    }

    std::unique_ptr<TBackgroundWorker> worker;
    Recorded recorded;
};

// Returns what() of an E thrown by call; any other exception type propagates. "(nothing raised)"
// makes a missing throw show up as a readable mismatch.
template <typename E>
std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The argument 21 reaches the work thread through std::any and comes back doubled as 42; IsBusy is
// already true right after the start and false once the completion has run.
TEST_F(BackgroundWorkerTest, WorkItemRunsOnItsOwnThreadWithTheArgumentAndGivesItsResult) {
    std::atomic<bool> onUiThread{true};
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        onUiThread = sync::IsMainThread();
        e.SetResult(std::any_cast<int>(e.Argument()) * 2);
    });
    worker->RunWorkerAsync(21);
    EXPECT_TRUE(worker->IsBusy());
    PumpUntilCompleted();
    EXPECT_FALSE(onUiThread);
    EXPECT_TRUE(recorded.completedOnUiThread);
    EXPECT_EQ(std::any_cast<int>(recorded.result), 42);
    EXPECT_FALSE(recorded.hadError);
    EXPECT_FALSE(recorded.cancelled);
    EXPECT_FALSE(worker->IsBusy());
}

// any_cast needs the exact stored type, so passing &job stores a FakeJob* and the same address
// comes back both as argument and as result.
TEST_F(BackgroundWorkerTest, GenericStartWrapsAnObjectReference) {
    FakeJob job{"Orders"};
    FakeJob* seen = nullptr;
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        seen = std::any_cast<FakeJob*>(e.Argument());
        e.SetResult(seen);
    });
    worker->RunWorkerAsync(&job);
    PumpUntilCompleted();
    EXPECT_EQ(seen, &job);
    EXPECT_EQ(std::any_cast<FakeJob*>(recorded.result), &job);
}

// With no argument the std::any is empty, and a work item that never calls SetResult leaves the
// result empty as well.
TEST_F(BackgroundWorkerTest, StartWithoutArgumentGivesAnEmptyArgumentAndEmptyResult) {
    bool argumentEmpty = false;
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        argumentEmpty = !e.Argument().has_value();
    });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_TRUE(argumentEmpty);
    EXPECT_FALSE(recorded.result.has_value());
}

// The work item spins on release, so it is certainly still running when the second start is tried;
// the result "first" shows the refused call did not replace the argument.
TEST_F(BackgroundWorkerTest, StartingABusyWorkerIsRefusedAndLeavesTheRunningItemAlone) {
    std::atomic<bool> release{false};
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        while (!release) std::this_thread::yield();
        e.SetResult(e.Argument());
    });
    worker->RunWorkerAsync(std::string("first"));
    EXPECT_EQ(
        MessageOf<EInvalidOpException>([&] { worker->RunWorkerAsync(std::string("second")); }),
        "Worker is busy");
    EXPECT_TRUE(worker->IsBusy());
    release = true;
    PumpUntilCompleted();
    EXPECT_EQ(std::any_cast<std::string>(recorded.result), "first");
}

class ProgressWithoutFlag : public BackgroundWorkerTest,
                            public ::testing::WithParamInterface<int> {};

// The parameters include -1 and 101, yet the flag message still wins, so the flag is checked
// before the range; the final pump shows nothing was queued.
TEST_P(ProgressWithoutFlag, IsRefusedWhateverThePercentage) {
    worker->SetWorkerReportsProgress(false);
    EXPECT_EQ(MessageOf<EInvalidOpException>([&] { worker->ReportProgress(GetParam()); }),
              "Worker does not reports progress");
    EXPECT_FALSE(sync::CheckSynchronize());
}

INSTANTIATE_TEST_SUITE_P(Percentages, ProgressWithoutFlag, ::testing::Values(-1, 0, 50, 100, 101));

// The throw happens on the work thread and reaches the UI thread as the completion's error, not as
// an escaped exception; no progress is delivered.
TEST_F(BackgroundWorkerTest, ProgressWithoutFlagRaisesOnTheWorkItemsThread) {
    worker->SetWorkerReportsProgress(false);
    worker->SetOnDoWork(
        [](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) { sender->ReportProgress(10); });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_TRUE(recorded.hadError);
    EXPECT_EQ(recorded.errorMessage, "Worker does not reports progress");
    EXPECT_TRUE(recorded.percents.empty());
}

// A refused request must not set the pending flag.
TEST_F(BackgroundWorkerTest, CancelWithoutSupportIsRefused) {
    worker->SetWorkerSupportsCancellation(false);
    EXPECT_EQ(MessageOf<EInvalidOpException>([&] { worker->CancelAsync(); }),
              "Worker does not supports cancellation");
    EXPECT_FALSE(worker->CancellationPending());
}

struct RangeCase {
    int percent;
    const char* message;
};

class ProgressRange : public BackgroundWorkerTest,
                      public ::testing::WithParamInterface<RangeCase> {};

// The constructor and ReportProgress give the same message; 0 and 100 pass elsewhere, so the range
// is inclusive. For example, 101 gives "APercentProgress: value 101 is out of range [0..100]".
TEST_P(ProgressRange, PercentageOutsideZeroToHundredIsRefused) {
    EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>(
                  [&] { TProgressChangedEventArgs(GetParam().percent, std::any()); }),
              GetParam().message);
    EXPECT_EQ(MessageOf<EArgumentOutOfRangeException>(
                  [&] { worker->ReportProgress(GetParam().percent, std::any()); }),
              GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, ProgressRange,
    ::testing::Values(RangeCase{101, "APercentProgress: value 101 is out of range [0..100]"},
                      RangeCase{-1, "APercentProgress: value -1 is out of range [0..100]"},
                      RangeCase{1000, "APercentProgress: value 1000 is out of range [0..100]"}));

// The handler is replaced so each call can be checked for the UI thread. All 101 reports (0 to
// 100) must arrive in order and before "completed", so none are dropped or merged.
TEST_F(BackgroundWorkerTest, EveryProgressReportArrivesOnTheUiThreadBeforeTheCompletion) {
    std::atomic<bool> handlerOffUiThread{false};
    worker->SetOnProgressChanged([&](TCustomBackgroundWorker*, TProgressChangedEventArgs& e) {
        if (!sync::IsMainThread()) handlerOffUiThread = true;
        recorded.events.push_back("progress " + std::to_string(e.PercentProgress()));
    });
    worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        for (int percent = 0; percent <= 100; ++percent) sender->ReportProgress(percent);
    });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    std::vector<std::string> expected;
    for (int percent = 0; percent <= 100; ++percent)
        expected.push_back("progress " + std::to_string(percent));
    expected.push_back("completed");
    EXPECT_EQ(recorded.events, expected);
    EXPECT_FALSE(handlerOffUiThread);
}

// The second ReportProgress argument comes through to the handler as UserState, keeping its exact
// pointer type.
TEST_F(BackgroundWorkerTest, ProgressHandlerSeesTheUserStateObject) {
    FakeJob job{"Sales"};
    FakeJob* seen = nullptr;
    worker->SetOnProgressChanged([&](TCustomBackgroundWorker*, TProgressChangedEventArgs& e) {
        seen = std::any_cast<FakeJob*>(e.UserState());
    });
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        sender->ReportProgress(0, &job);
    });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_EQ(seen, &job);
}

// An exception outweighs what the work item set earlier: the result 7 is dropped and Cancelled
// reads false despite SetCancel(true).
TEST_F(BackgroundWorkerTest, FailingWorkItemGivesErrorEmptyResultAndNotCancelled) {
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        e.SetResult(7);
        e.SetCancel(true);
        throw platform::Exception("Export failed");
    });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_TRUE(recorded.hadError);
    EXPECT_EQ(recorded.errorMessage, "Export failed");
    EXPECT_FALSE(recorded.result.has_value());
    EXPECT_FALSE(recorded.cancelled);
}

struct CancelCase {
    bool cancelAsync;
    bool handlerSetsCancel;
};

class CancelledFlag : public BackgroundWorkerTest,
                      public ::testing::WithParamInterface<CancelCase> {};

// Cancelled follows only what the work item put into SetCancel, whatever CancelAsync did.
// CancelAsync is called while the item is still held, so the request is in place while it runs.
TEST_P(CancelledFlag, ReportsWhatTheWorkItemPutIntoCancel) {
    std::atomic<bool> requested{false};
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs& e) {
        while (!requested) std::this_thread::yield();
        e.SetCancel(GetParam().handlerSetsCancel);
    });
    worker->RunWorkerAsync();
    if (GetParam().cancelAsync) worker->CancelAsync();
    requested = true;
    PumpUntilCompleted();
    EXPECT_EQ(recorded.cancelled, GetParam().handlerSetsCancel);
    EXPECT_FALSE(recorded.hadError);
}

INSTANTIATE_TEST_SUITE_P(Combinations, CancelledFlag,
                         ::testing::Values(CancelCase{false, false}, CancelCase{true, false},
                                           CancelCase{false, true}, CancelCase{true, true}));

// The pending flag set on the UI thread is visible to the work thread, which spins until it sees
// it.
TEST_F(BackgroundWorkerTest, WorkItemSeesTheCancellationRequest) {
    worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs& e) {
        while (!sender->CancellationPending()) std::this_thread::yield();
        e.SetCancel(true);
    });
    worker->RunWorkerAsync();
    worker->CancelAsync();
    EXPECT_TRUE(worker->CancellationPending());
    PumpUntilCompleted();
    EXPECT_TRUE(recorded.cancelled);
}

// The request stays set after the run ends and is cleared by the next RunWorkerAsync; completed is
// reset so the second pump waits for the second run.
TEST_F(BackgroundWorkerTest, CancellationRequestLastsUntilTheNextStart) {
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs&) {});
    worker->RunWorkerAsync();
    worker->CancelAsync();
    PumpUntilCompleted();
    EXPECT_TRUE(worker->CancellationPending());
    std::atomic<bool> pendingInSecondRun{true};
    recorded.completed = false;
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        pendingInSecondRun = sender->CancellationPending();
    });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_FALSE(pendingInSecondRun);
}

// IsBusy already reads true from inside the work item.
TEST_F(BackgroundWorkerTest, WorkerIsBusyInsideTheWorkItem) {
    std::atomic<bool> busyInside{false};
    worker->SetOnDoWork(
        [&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) { busyInside = sender->IsBusy(); });
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    EXPECT_TRUE(busyInside);
}

// The completion handler sees an idle worker and starts the next round: 1 runs 2, 2 runs 3, and 3
// stops, giving three completions. The loop pumps on runs because this handler replaces the
// fixture's one, which would set completed.
TEST_F(BackgroundWorkerTest, CompletionHandlerSeesIdleWorkerAndMayStartTheNextItem) {
    int runs = 0;
    std::vector<bool> busyInCompletion;
    worker->SetOnDoWork(
        [](TCustomBackgroundWorker*, TDoWorkEventArgs& e) { e.SetResult(e.Argument()); });
    worker->SetOnRunWorkerCompleted(
        [&](TCustomBackgroundWorker* sender, TRunWorkerCompletedEventArgs& e) {
            busyInCompletion.push_back(sender->IsBusy());
            ++runs;
            const int round = std::any_cast<int>(e.Result());
            if (round < 3) sender->RunWorkerAsync(round + 1);
        });
    worker->RunWorkerAsync(1);
    while (runs < 3) sync::CheckSynchronize(5);
    EXPECT_EQ(busyInCompletion, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(worker->IsBusy());
}

// Each round clears completed so that PumpUntilCompleted waits for that round's own completion.
TEST_F(BackgroundWorkerTest, WorkerCanBeStartedAgainAfterItsEnd) {
    std::atomic<int> runs{0};
    worker->SetOnDoWork([&](TCustomBackgroundWorker*, TDoWorkEventArgs&) { ++runs; });
    for (int round = 0; round < 3; ++round) {
        recorded.completed = false;
        worker->RunWorkerAsync();
        PumpUntilCompleted();
    }
    EXPECT_EQ(runs, 3);
}

// Reset returns only after the work item saw the cancellation and ended, so sawCancellation is
// already true. The completion is neither raised nor left queued.
TEST_F(BackgroundWorkerTest, DestroyingABusyWorkerCancelsAndWaitsWithoutRaisingTheCompletion) {
    std::atomic<bool> started{false}, sawCancellation{false};
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        started = true;
        while (!sender->CancellationPending()) std::this_thread::yield();
        sawCancellation = true;
    });
    worker->RunWorkerAsync();
    while (!started) std::this_thread::yield();
    worker.reset();
    EXPECT_TRUE(sawCancellation);
    EXPECT_FALSE(recorded.completed);
    EXPECT_FALSE(sync::CheckSynchronize());
}

// The work item blocks in Synchronize after seeing the cancellation; the destructor, running on
// the UI thread, serves that call instead of waiting forever, and the call runs on the UI thread.
TEST_F(BackgroundWorkerTest, DestroyingServesASynchronizedCallOfTheWorkItem) {
    std::atomic<bool> started{false};
    bool exportRanOnUiThread = false;
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        started = true;
        while (!sender->CancellationPending()) std::this_thread::yield();
        sync::Synchronize([&] { exportRanOnUiThread = sync::IsMainThread(); });
    });
    worker->RunWorkerAsync();
    while (!started) std::this_thread::yield();
    worker.reset();
    EXPECT_TRUE(exportRanOnUiThread);
}

// Reports 10 and 20 are queued but not pumped before reset; draining afterwards delivers none of
// them, so destruction discards queued progress.
TEST_F(BackgroundWorkerTest, ProgressQueuedBeforeDestructionNeverReachesTheHandler) {
    std::atomic<bool> reported{false};
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        sender->ReportProgress(10);
        sender->ReportProgress(20);
        reported = true;
        while (!sender->CancellationPending()) std::this_thread::yield();
        sender->ReportProgress(30);  // while being destroyed: dropped
    });
    worker->RunWorkerAsync();
    while (!reported) std::this_thread::yield();
    worker.reset();
    while (sync::CheckSynchronize()) {
    }
    EXPECT_TRUE(recorded.percents.empty());
}

// The handler destroys the worker it is called from. The loop pumps on a local flag because this
// handler replaces the fixture's one, and the worker must have tolerated the reset once the pump
// returns.
TEST_F(BackgroundWorkerTest, CompletionHandlerMayDestroyTheWorker) {
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs& e) { e.SetResult(1); });
    bool completed = false;
    worker->SetOnRunWorkerCompleted([&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs& e) {
        completed = std::any_cast<int>(e.Result()) == 1;
        worker.reset();
    });
    worker->RunWorkerAsync();
    while (!completed) sync::CheckSynchronize(5);
    EXPECT_EQ(worker, nullptr);
}

// The work item keeps reporting until cancelled; the first delivered report destroys the worker,
// so later queued reports never reach the handler and no completion is raised.
TEST_F(BackgroundWorkerTest, ProgressHandlerMayDestroyTheWorkerWhileItRuns) {
    std::atomic<int> reports{0};
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        while (!sender->CancellationPending()) {
            sender->ReportProgress(50);
            ++reports;
        }
    });
    int handled = 0;
    worker->SetOnProgressChanged([&](TCustomBackgroundWorker*, TProgressChangedEventArgs&) {
        ++handled;
        worker.reset();
    });
    worker->RunWorkerAsync();
    while (worker) sync::CheckSynchronize(5);
    while (sync::CheckSynchronize()) {
    }
    EXPECT_EQ(handled, 1);
    EXPECT_FALSE(recorded.completed);
}

// The first loop ends once the handler has run, so its exception does not leave the pump call that
// ran the handler. The second loop catches it when a later pump raises it on the UI thread, and
// the worker is already idle by then.
TEST_F(BackgroundWorkerTest, FailingCompletionHandlerIsRaisedOnTheUiThread) {
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs&) {});
    bool handlerRan = false;
    worker->SetOnRunWorkerCompleted([&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs&) {
        handlerRan = true;
        throw platform::Exception("Refresh failed");
    });
    worker->RunWorkerAsync();
    while (!handlerRan) sync::CheckSynchronize(5);
    std::string raised;
    try {
        while (sync::CheckSynchronize(5)) {
        }
    } catch (const platform::Exception& e) {
        raised = e.Message();
    }
    EXPECT_EQ(raised, "Refresh failed");
    EXPECT_FALSE(worker->IsBusy());
}

TEST_F(BackgroundWorkerTest, UiThreadDrivenOnlyByWakeUpsSeesEveryEvent) {
    // As the main panel does it: the UI thread runs the queue only when the hook has posted a
    // wake-up; progress and completion must each have woken it.
    std::mutex mutex;
    std::condition_variable posted;
    int pendingWakeUps = 0;
    // The hook counts wake-ups under the mutex; the loop below pumps once per wake-up with 0, so
    // an event that posted no wake-up would leave the loop waiting forever.
    sync::SetWakeMainThread([&] {
        std::lock_guard lock(mutex);
        ++pendingWakeUps;
        posted.notify_one();
    });
    worker->SetOnDoWork([](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        for (int percent = 0; percent <= 100; percent += 25) sender->ReportProgress(percent);
    });
    worker->RunWorkerAsync();
    while (!recorded.completed) {
        {
            std::unique_lock lock(mutex);
            posted.wait(lock, [&] { return pendingWakeUps > 0; });
            --pendingWakeUps;
        }
        sync::CheckSynchronize(0);
    }
    // The hook is cleared before the locals it captures go out of scope.
    sync::SetWakeMainThread(nullptr);
    EXPECT_EQ(recorded.percents, (std::vector<int>{0, 25, 50, 75, 100}));
}

// Once the completion has run, destruction leaves nothing in the queue to pump.
TEST_F(BackgroundWorkerTest, DestroyingAnIdleWorkerNeedsNoPump) {
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs&) {});
    worker->RunWorkerAsync();
    PumpUntilCompleted();
    worker.reset();
    EXPECT_FALSE(sync::CheckSynchronize());
}

// Another thread destroys the busy worker while the UI thread keeps pumping, so any queued call it
// waits on can still run. The completion is never raised.
TEST(BackgroundWorkerOffUiThread, DestroyedOnAnotherThreadWhileTheUiThreadPumps) {
    sync::SetMainThread();
    auto worker = std::make_unique<TBackgroundWorker>();
    std::atomic<bool> started{false}, destroyed{false};
    bool completionRaised = false;
    worker->SetOnDoWork([&](TCustomBackgroundWorker* sender, TDoWorkEventArgs&) {
        started = true;
        while (!sender->CancellationPending()) std::this_thread::yield();
    });
    worker->SetOnRunWorkerCompleted(
        [&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs&) { completionRaised = true; });
    worker->RunWorkerAsync();
    while (!started) std::this_thread::yield();
    std::jthread destroyer([&] {
        worker.reset();
        destroyed = true;
    });
    while (!destroyed) sync::CheckSynchronize(5);
    EXPECT_FALSE(completionRaised);
}

// The completion handler runs on the UI thread and keeps touching the worker after the destroyer
// has started. The up to 1000 yields give an unwaiting destructor time to finish, so destroyed
// still being false proves the destructor waited for the handler.
TEST(BackgroundWorkerOffUiThread, DestructorWaitsForACompletionHandlerThatIsRunning) {
    sync::SetMainThread();
    auto worker = std::make_unique<TBackgroundWorker>();
    std::atomic<bool> inHandler{false}, destroyerStarted{false}, destroyed{false};
    bool destroyedWhileInHandler = false;
    worker->SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs&) {});
    worker->SetOnRunWorkerCompleted(
        [&](TCustomBackgroundWorker* sender, TRunWorkerCompletedEventArgs&) {
            inHandler = true;
            while (!destroyerStarted) std::this_thread::yield();
            // Still using the worker: it must not be gone yet.
            for (int i = 0; i < 1000; ++i) {
                if (sender->IsBusy()) break;
                std::this_thread::yield();
            }
            destroyedWhileInHandler = destroyed;
        });
    worker->RunWorkerAsync();
    std::jthread destroyer([&] {
        while (!inHandler) std::this_thread::yield();
        destroyerStarted = true;
        worker.reset();
        destroyed = true;
    });
    while (!destroyed) sync::CheckSynchronize(5);
    EXPECT_FALSE(destroyedWhileInHandler);
}

// With no main thread registered, the completion runs on the thread that ends the work, so the
// test only yields and never pumps. The atomic handled orders the read of result.
TEST(BackgroundWorkerWithoutUiThread, EndIsHandledOnTheEndingThread) {
    ASSERT_FALSE(sync::HasMainThread());
    TBackgroundWorker worker;
    std::atomic<bool> handled{false};
    int result = 0;
    worker.SetOnDoWork([](TCustomBackgroundWorker*, TDoWorkEventArgs& e) { e.SetResult(5); });
    worker.SetOnRunWorkerCompleted([&](TCustomBackgroundWorker*, TRunWorkerCompletedEventArgs& e) {
        result = std::any_cast<int>(e.Result());
        handled = true;
    });
    worker.RunWorkerAsync();
    while (!handled) std::this_thread::yield();
    EXPECT_EQ(result, 5);
}

}  // namespace
}  // namespace zelvanto
