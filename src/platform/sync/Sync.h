// The hand-over of calls from any thread to the user-interface thread: one process-wide
// queue that the UI thread empties with CheckSynchronize when the WakeMainThread hook
// (or a timer) tells it that work is waiting.
#pragma once

#include <functional>

#include "platform/Exception.h"

namespace zelvanto::platform::sync {

// A call handed over to the user-interface thread.
using SyncMethod = std::function<void()>;
// Called on the handing-over thread whenever work has been queued for the UI thread.
using WakeMainThreadHook = std::function<void()>;

// Misuse of the hand-over (no UI thread set, pumping on another thread).
class ESyncError : public Exception {
  public:
    using Exception::Exception;
};

// Makes the calling thread the user-interface thread (the host calls it once at start).
void SetMainThread();
bool HasMainThread();
bool IsMainThread();

// Runs `method` on the UI thread and waits until it has run; an exception it raises is
// raised again here. On the UI thread itself the call runs at once. Raises ESyncError
// when no UI thread has been set, since nothing would ever run the call.
void Synchronize(const void* owner, SyncMethod method);
inline void Synchronize(SyncMethod method) {
    Synchronize(nullptr, std::move(method));
}

// Hands `method` to the UI thread without waiting. On the UI thread itself it runs at once.
void Queue(const void* owner, SyncMethod method);
inline void Queue(SyncMethod method) {
    Queue(nullptr, std::move(method));
}
// Like Queue, but queues also on the UI thread (it runs at the next CheckSynchronize).
void ForceQueue(const void* owner, SyncMethod method);

// Drops every queued (not waited-for) call of `owner` that has not started yet, so calls
// meant for an object never reach it once it is gone. Safe from any thread.
void RemoveQueuedEvents(const void* owner);

// On the UI thread: runs every call handed over before this call began, in the order they
// were handed over, waiting up to `timeoutMs` for the first one when none is pending.
// Returns whether it ran any. A queued call that raises ends this run with that exception;
// the calls after it stay queued and the wake-up hook is called again for them.
// Raises ESyncError on any other thread.
bool CheckSynchronize(int timeoutMs = 0);

// Replaces the wake-up hook (an empty hook removes it). When this returns, the previous hook
// is no longer running on any thread and is never called again. The hook must not set the
// hook itself. Exceptions leaving the hook are ignored: waking is best effort.
void SetWakeMainThread(WakeMainThreadHook hook);

}  // namespace zelvanto::platform::sync
