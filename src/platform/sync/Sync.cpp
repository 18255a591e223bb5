#include "platform/sync/Sync.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <list>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace zelvanto::platform::sync {

namespace {

// What a thread waiting in Synchronize learns about its call; lives on that thread's stack.
struct SyncState {
    bool done = false;
    std::exception_ptr error;
};

struct Entry {
    std::uint64_t sequence = 0;
    const void* owner = nullptr;
    SyncMethod method;
    SyncState* waiter = nullptr;  // set for Synchronize, empty for Queue
};

// The one process-wide hand-over queue.
struct SyncQueue {
    std::mutex mutex;
    std::condition_variable workArrived;
    std::condition_variable callFinished;
    // A list, not a deque: an empty list holds no memory, so nothing is left behind when the
    // module that holds this never-destroyed queue is unloaded.
    std::list<Entry> entries;
    std::uint64_t nextSequence = 1;
    std::thread::id mainThread;
    bool mainThreadSet = false;

    std::shared_mutex hookMutex;  // held shared while the hook runs
    WakeMainThreadHook hook;
};

// Never destroyed: a thread that leaves Synchronize while the process exits still finds it.
union QueueStorage {
    SyncQueue queue;
    QueueStorage() : queue() {}
    ~QueueStorage() {}
};

SyncQueue& TheQueue() {
    static QueueStorage storage;
    return storage.queue;
}

void WakeMainThread() {
    auto& queue = TheQueue();
    std::shared_lock lock(queue.hookMutex);
    if (!queue.hook) return;
    try {
        queue.hook();
    } catch (...) {
        // A failed wake-up must not undo the hand-over; the next one or a timer pumps.
    }
}

void Enqueue(const void* owner, SyncMethod method, SyncState* waiter) {
    auto& queue = TheQueue();
    {
        std::lock_guard lock(queue.mutex);
        if (waiter && !queue.mainThreadSet)
            throw ESyncError(
                "Cannot hand a call over to the user-interface thread: none has been set");
        queue.entries.push_back(Entry{queue.nextSequence++, owner, std::move(method), waiter});
    }
    queue.workArrived.notify_all();
    WakeMainThread();
}

// Takes the oldest entry handed over up to `lastSequence`, if any.
bool TakeNext(std::uint64_t lastSequence, Entry& entry) {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    if (queue.entries.empty() || queue.entries.front().sequence > lastSequence) return false;
    entry = std::move(queue.entries.front());
    queue.entries.pop_front();
    return true;
}

void RunWaitedFor(Entry& entry) {
    auto& queue = TheQueue();
    std::exception_ptr error;
    try {
        entry.method();
    } catch (...) {
        error = std::current_exception();
    }
    entry.method = nullptr;  // the call's captures go before the waiter may return
    {
        std::lock_guard lock(queue.mutex);
        entry.waiter->error = std::move(error);  // no reference stays on this thread
        entry.waiter->done = true;
    }
    queue.callFinished.notify_all();
}

bool HasPending() {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return !queue.entries.empty();
}

}  // namespace

void SetMainThread() {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    queue.mainThread = std::this_thread::get_id();
    queue.mainThreadSet = true;
}

bool HasMainThread() {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return queue.mainThreadSet;
}

bool IsMainThread() {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    return queue.mainThreadSet && queue.mainThread == std::this_thread::get_id();
}

void Synchronize(const void* owner, SyncMethod method) {
    if (IsMainThread()) {
        method();
        return;
    }
    SyncState state;
    Enqueue(owner, std::move(method), &state);
    auto& queue = TheQueue();
    {
        std::unique_lock lock(queue.mutex);
        queue.callFinished.wait(lock, [&] { return state.done; });
    }
    if (state.error) std::rethrow_exception(state.error);
}

void Queue(const void* owner, SyncMethod method) {
    if (IsMainThread()) {
        method();
        return;
    }
    Enqueue(owner, std::move(method), nullptr);
}

void ForceQueue(const void* owner, SyncMethod method) {
    Enqueue(owner, std::move(method), nullptr);
}

void RemoveQueuedEvents(const void* owner) {
    auto& queue = TheQueue();
    std::lock_guard lock(queue.mutex);
    std::erase_if(queue.entries,
                  [owner](const Entry& entry) { return !entry.waiter && entry.owner == owner; });
}

bool CheckSynchronize(int timeoutMs) {
    if (!IsMainThread())
        throw ESyncError(
            "CheckSynchronize was called on a thread that is not the user-interface thread");
    auto& queue = TheQueue();
    std::uint64_t lastSequence = 0;
    {
        std::unique_lock lock(queue.mutex);
        if (queue.entries.empty() && timeoutMs > 0)
            queue.workArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                       [&] { return !queue.entries.empty(); });
        if (queue.entries.empty()) return false;
        lastSequence = queue.nextSequence - 1;
    }
    // One entry at a time, so that a call that removes another owner's events (an object
    // destroyed by a handler) also removes those not yet run in this pass.
    bool ranAny = false;
    Entry entry;
    while (TakeNext(lastSequence, entry)) {
        ranAny = true;
        if (entry.waiter) {
            RunWaitedFor(entry);
            continue;
        }
        try {
            entry.method();
        } catch (...) {
            entry.method = nullptr;
            if (HasPending()) WakeMainThread();
            throw;
        }
        entry.method = nullptr;
    }
    return ranAny;
}

void SetWakeMainThread(WakeMainThreadHook hook) {
    auto& queue = TheQueue();
    WakeMainThreadHook previous;
    {
        std::unique_lock lock(queue.hookMutex);
        previous = std::exchange(queue.hook, std::move(hook));
    }
    // `previous` is destroyed here, outside the lock.
}

}  // namespace zelvanto::platform::sync
