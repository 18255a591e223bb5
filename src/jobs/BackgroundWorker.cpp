#include "jobs/BackgroundWorker.h"

#include <utility>

#include "platform/sync/Sync.h"

namespace zelvanto {

namespace sync = platform::sync;

namespace {

constexpr std::int32_t kMinPercent = 0;
constexpr std::int32_t kMaxPercent = 100;

std::string OutOfRangeText(const char* argument, std::int32_t value, std::int32_t low,
                           std::int32_t high) {
    return std::string(argument) + ": value " + std::to_string(value) + " is out of range [" +
           std::to_string(low) + ".." + std::to_string(high) + "]";
}

// A failure of a completion handler belongs to the UI thread, not to the ending worker
// thread: it is raised there by the next CheckSynchronize.
void RaiseOnUiThreadLater(std::exception_ptr error) {
    sync::ForceQueue(nullptr, [error] { std::rethrow_exception(error); });
}

void JoinOnUiThreadLater(std::thread thread) {
    auto handle = std::make_shared<std::thread>(std::move(thread));
    sync::ForceQueue(nullptr, [handle] {
        if (handle->joinable()) handle->join();
    });
}

}  // namespace

TProgressChangedEventArgs::TProgressChangedEventArgs(std::int32_t APercentProgress,
                                                     std::any AUserState)
    : FPercentProgress(APercentProgress), FUserState(std::move(AUserState)) {
    if (APercentProgress < kMinPercent || APercentProgress > kMaxPercent)
        throw EArgumentOutOfRangeException(
            OutOfRangeText("APercentProgress", APercentProgress, kMinPercent, kMaxPercent));
}

std::string TRunWorkerCompletedEventArgs::ErrorMessage() const {
    if (!FError) return {};
    try {
        std::rethrow_exception(FError);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

TCustomBackgroundWorker::TCustomBackgroundWorker() = default;

TCustomBackgroundWorker::~TCustomBackgroundWorker() {
    Shutdown();
}

void TCustomBackgroundWorker::Shutdown() {
    FDestroying = true;
    sync::RemoveQueuedEvents(this);
    WaitUntilIdle();
    JoinEndedThreads(/*leaving=*/true);
    if (FThread.joinable()) {
        if (FThread.get_id() == std::this_thread::get_id())
            FThread.detach();  // destroyed by its own completion handler, without a UI thread
        else
            FThread.join();
    }
    sync::RemoveQueuedEvents(this);
}

void TCustomBackgroundWorker::RunWorkerAsync(std::any Argument) {
    if (IsBusy()) throw EInvalidOpException("Worker is busy");
    JoinEndedThreads(/*leaving=*/false);
    if (FThread.joinable()) FThread.join();  // ended without a UI thread: it is leaving
    FCancellationPending = false;
    FDoWorkEventArg = std::make_unique<TDoWorkEventArgs>(std::move(Argument));
    FBusy = true;
    FEnding = std::make_shared<std::atomic<bool>>(true);  // this run's own flag
    try {
        FThread =
            std::thread(&TCustomBackgroundWorker::WorkerThreadBody, this, FDoWorkEventArg.get());
    } catch (...) {
        FBusy = false;
        *FEnding = false;
        FDoWorkEventArg.reset();
        throw;
    }
}

void TCustomBackgroundWorker::ReportProgress(std::int32_t PercentProgress, std::any UserState) {
    if (!FWorkerReportsProgress) throw EInvalidOpException("Worker does not reports progress");
    NotifyProgressChanged(
        std::make_unique<TProgressChangedEventArgs>(PercentProgress, std::move(UserState)));
}

void TCustomBackgroundWorker::CancelAsync() {
    if (!FWorkerSupportsCancellation)
        throw EInvalidOpException("Worker does not supports cancellation");
    FCancellationPending = true;
}

void TCustomBackgroundWorker::NotifyDoWork(TDoWorkEventArgs& e) {
    if (FOnDoWork) FOnDoWork(this, e);
}

void TCustomBackgroundWorker::NotifyProgressChanged(std::unique_ptr<TProgressChangedEventArgs> e) {
    if (FDestroying) return;
    // The queue needs a copyable call; the data still has one owner at a time.
    std::shared_ptr<TProgressChangedEventArgs> data(std::move(e));
    sync::Queue(this, [this, data] {
        if (FDestroying) return;
        if (FOnProgressChanged) FOnProgressChanged(this, *data);
    });
}

void TCustomBackgroundWorker::NotifyRunCompleted(std::unique_ptr<TRunWorkerCompletedEventArgs> e) {
    if (FDestroying) return;
    if (FOnRunWorkerCompleted) FOnRunWorkerCompleted(this, *e);
}

void TCustomBackgroundWorker::WorkerThreadBody(TDoWorkEventArgs* e) {
    std::exception_ptr error;
    try {
        NotifyDoWork(*e);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        sync::Synchronize(this, [this, error] { WorkerThreadTerminate(error, false); });
    } catch (const sync::ESyncError&) {
        // A process without a UI thread: the end is handled here, or nothing would end it.
        try {
            WorkerThreadTerminate(error, true);
        } catch (...) {
        }
    } catch (...) {
        // The end handler hands its own failures to the UI thread; nothing is left here.
    }
    // From here on the worker may be gone: touch nothing of it.
}

void TCustomBackgroundWorker::WorkerThreadTerminate(std::exception_ptr error, bool onEndingThread) {
    const std::weak_ptr<char> alive = FAlive;
    const std::shared_ptr<std::atomic<bool>> ending = FEnding;  // outlives a destroyed worker
    if (!onEndingThread) {
        // The ending thread cannot hand over its own handle: there it stays in FThread.
        FTerminatingThread = FThread.get_id();
        FEndedThreads.push_back(std::move(FThread));
    }
    std::unique_ptr<TDoWorkEventArgs> work = std::move(FDoWorkEventArg);
    FBusy = false;

    auto completed = error
                         ? std::make_unique<TRunWorkerCompletedEventArgs>(std::any(), error, false)
                         : std::make_unique<TRunWorkerCompletedEventArgs>(std::move(work->Result()),
                                                                          nullptr, work->Cancel());
    try {
        NotifyRunCompleted(std::move(completed));
    } catch (...) {
        RaiseOnUiThreadLater(std::current_exception());
    }
    // The completion event may have destroyed the worker (or started its next run).
    if (!alive.expired() && !onEndingThread) FTerminatingThread = {};
    // From here a destructor waiting on another thread may go on: touch only `ending`.
    ending->store(false);
    ending->notify_all();
}

void TCustomBackgroundWorker::WaitUntilIdle() {
    if (!sync::IsMainThread()) {
        // The end is handled on the UI thread (or on the ending thread): wait until that is
        // completely done with the worker.
        while (*FEnding) FEnding->wait(true);
        return;
    }
    std::vector<std::exception_ptr> failures;  // of other calls run meanwhile
    while (IsBusy()) {
        // The thread's end is handed to this thread: keep serving the queue meanwhile.
        try {
            sync::CheckSynchronize(10);
        } catch (...) {
            failures.push_back(std::current_exception());
        }
    }
    for (auto& failure : failures) RaiseOnUiThreadLater(failure);
}

void TCustomBackgroundWorker::JoinEndedThreads(bool leaving) {
    std::vector<std::thread> kept;
    for (auto& thread : FEndedThreads) {
        if (!thread.joinable()) continue;
        // The thread whose end handler is on the stack waits for it and cannot be joined from
        // inside it: it is joined later, or, when the worker goes, by the UI thread's next pass
        // over the queue (it touches nothing of the worker any more).
        if (thread.get_id() != FTerminatingThread)
            thread.join();
        else if (leaving)
            JoinOnUiThreadLater(std::move(thread));
        else
            kept.push_back(std::move(thread));
    }
    FEndedThreads = std::move(kept);
}

}  // namespace zelvanto
