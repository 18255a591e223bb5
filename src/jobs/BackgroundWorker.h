// A background worker: runs one work item on a thread of its own and reports its progress
// and its end on the user-interface thread, through the platform/sync hand-over queue.
#pragma once

#include <any>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/Exception.h"

namespace zelvanto {

// An operation that is not allowed in the object's current state.
class EInvalidOpException : public platform::Exception {
  public:
    using Exception::Exception;
};

// An argument outside its allowed range.
class EArgumentOutOfRangeException : public platform::Exception {
  public:
    using Exception::Exception;
};

class TProgressChangedEventArgs {
  public:
    // Raises EArgumentOutOfRangeException unless 0 <= APercentProgress <= 100.
    TProgressChangedEventArgs(std::int32_t APercentProgress, std::any AUserState);
    std::int32_t PercentProgress() const { return FPercentProgress; }
    const std::any& UserState() const { return FUserState; }

  private:
    std::int32_t FPercentProgress;
    std::any FUserState;
};

class TDoWorkEventArgs {
  public:
    explicit TDoWorkEventArgs(std::any AArgument) : FArgument(std::move(AArgument)) {}
    const std::any& Argument() const { return FArgument; }
    bool Cancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    const std::any& Result() const { return FResult; }
    std::any& Result() { return FResult; }
    void SetResult(std::any value) { FResult = std::move(value); }

  private:
    std::any FArgument;
    bool FCancel = false;
    std::any FResult;
};

class TRunWorkerCompletedEventArgs {
  public:
    TRunWorkerCompletedEventArgs(std::any AResult, std::exception_ptr AError, bool ACancelled)
        : FCancelled(ACancelled), FError(std::move(AError)), FResult(std::move(AResult)) {}
    bool Cancelled() const { return FCancelled; }
    // The exception that ended the work item, or none; valid during the completion event.
    const std::exception_ptr& Error() const { return FError; }
    // The error's message ("" without an error).
    std::string ErrorMessage() const;
    const std::any& Result() const { return FResult; }

  private:
    bool FCancelled;
    std::exception_ptr FError;
    std::any FResult;
};

class TCustomBackgroundWorker;

using TBackgroundWorkerDoWorkEvent =
    std::function<void(TCustomBackgroundWorker* Sender, TDoWorkEventArgs& e)>;
using TBackgroundWorkerProgressChangedEvent =
    std::function<void(TCustomBackgroundWorker* Sender, TProgressChangedEventArgs& e)>;
using TBackgroundWorkerRunWorkerCompletedEvent =
    std::function<void(TCustomBackgroundWorker* Sender, TRunWorkerCompletedEventArgs& e)>;

class TCustomBackgroundWorker {
  public:
    TCustomBackgroundWorker();
    // Destroying a busy worker asks its work item to stop (CancellationPending turns true),
    // keeps serving the UI-thread hand-overs while it waits for the thread, and drops every
    // progress report still queued for it. Destroy it on the UI thread: elsewhere only the
    // end handler is waited for, not a progress handler that the UI thread is running.
    virtual ~TCustomBackgroundWorker();
    TCustomBackgroundWorker(const TCustomBackgroundWorker&) = delete;
    TCustomBackgroundWorker& operator=(const TCustomBackgroundWorker&) = delete;

    void RunWorkerAsync(std::any Argument);
    void RunWorkerAsync() { RunWorkerAsync(std::any()); }
    template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, std::any>) void RunWorkerAsync(T&& Argument) {
        RunWorkerAsync(std::any(std::forward<T>(Argument)));
    }

    // Called from the work item's thread.
    void ReportProgress(std::int32_t PercentProgress, std::any UserState);
    void ReportProgress(std::int32_t PercentProgress) { ReportProgress(PercentProgress, {}); }
    void CancelAsync();

    // True when cancellation was requested or the worker is being destroyed; any thread.
    bool CancellationPending() const { return FCancellationPending || FDestroying; }
    // True from RunWorkerAsync until the end of the work has been handled; any thread.
    bool IsBusy() const { return FBusy; }
    bool WorkerReportsProgress() const { return FWorkerReportsProgress; }
    void SetWorkerReportsProgress(bool value) { FWorkerReportsProgress = value; }
    bool WorkerSupportsCancellation() const { return FWorkerSupportsCancellation; }
    void SetWorkerSupportsCancellation(bool value) { FWorkerSupportsCancellation = value; }

  protected:
    // Stops the worker as the destructor describes; idempotent. A subclass calls it first in
    // its own destructor, so that the work item never calls into a half-destroyed object.
    void Shutdown();

    // The event data's ownership passes with each call.
    virtual void NotifyDoWork(TDoWorkEventArgs& e);
    virtual void NotifyProgressChanged(std::unique_ptr<TProgressChangedEventArgs> e);
    virtual void NotifyRunCompleted(std::unique_ptr<TRunWorkerCompletedEventArgs> e);

    const TBackgroundWorkerDoWorkEvent& OnDoWork() const { return FOnDoWork; }
    void SetOnDoWork(TBackgroundWorkerDoWorkEvent handler) { FOnDoWork = std::move(handler); }
    const TBackgroundWorkerProgressChangedEvent& OnProgressChanged() const {
        return FOnProgressChanged;
    }
    void SetOnProgressChanged(TBackgroundWorkerProgressChangedEvent handler) {
        FOnProgressChanged = std::move(handler);
    }
    const TBackgroundWorkerRunWorkerCompletedEvent& OnRunWorkerCompleted() const {
        return FOnRunWorkerCompleted;
    }
    void SetOnRunWorkerCompleted(TBackgroundWorkerRunWorkerCompletedEvent handler) {
        FOnRunWorkerCompleted = std::move(handler);
    }

  private:
    void WorkerThreadBody(TDoWorkEventArgs* e);
    // Runs on the UI thread, or on the ending thread itself when the process has none.
    void WorkerThreadTerminate(std::exception_ptr error, bool onEndingThread);
    void WaitUntilIdle();
    void JoinEndedThreads(bool leaving);

    std::thread FThread;
    std::unique_ptr<TDoWorkEventArgs> FDoWorkEventArg;
    std::atomic<bool> FCancellationPending{false};
    std::atomic<bool> FWorkerReportsProgress{false};
    std::atomic<bool> FWorkerSupportsCancellation{false};
    TBackgroundWorkerDoWorkEvent FOnDoWork;
    TBackgroundWorkerProgressChangedEvent FOnProgressChanged;
    TBackgroundWorkerRunWorkerCompletedEvent FOnRunWorkerCompleted;

    std::atomic<bool> FBusy{false};
    std::atomic<bool> FDestroying{false};
    // The latest run's flag: true from RunWorkerAsync until its end handler is done with the
    // worker. Each run has its own, which the end handler keeps alive while it clears it.
    std::shared_ptr<std::atomic<bool>> FEnding = std::make_shared<std::atomic<bool>>(false);
    // Threads whose work has ended; each is joined once it no longer waits for its end handler.
    std::vector<std::thread> FEndedThreads;
    // The thread whose end is being handled right now (it waits for the handler to return).
    std::thread::id FTerminatingThread;
    // Lets the end handler notice that its completion event destroyed the worker.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
};

// The worker as the add-in uses it: events and flags public.
class TBackgroundWorker : public TCustomBackgroundWorker {
  public:
    ~TBackgroundWorker() override { Shutdown(); }

    using TCustomBackgroundWorker::OnDoWork;
    using TCustomBackgroundWorker::OnProgressChanged;
    using TCustomBackgroundWorker::OnRunWorkerCompleted;
    using TCustomBackgroundWorker::SetOnDoWork;
    using TCustomBackgroundWorker::SetOnProgressChanged;
    using TCustomBackgroundWorker::SetOnRunWorkerCompleted;
};

}  // namespace zelvanto
