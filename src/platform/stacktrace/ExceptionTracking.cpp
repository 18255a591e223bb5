/*
 * Keeps a process-wide list of exception notifiers, ordered by priority, and calls them for each
 * throw that reaches the hook at the end, or for each NotifyException call. The hook tests a few
 * atomics first, so a throw costs little while tracking is off or nothing is registered. Otherwise
 * it may capture the thread's stack into thread-local storage, then runs the notifiers under a
 * shared lock.
 */
#include "platform/stacktrace/ExceptionTracking.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <boost/stacktrace/safe_dump_to.hpp>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace zelvanto::platform::stacktrace {

namespace {

constexpr std::size_t kMaxFrames = 64;

struct TThreadStack {
    void* Frames[kMaxFrames + 1];  // safe_dump_to ends the list with a null entry
    std::size_t Count;
};

thread_local TThreadStack tLastStack{};
thread_local int tSuppressed = 0;  // > 0 inside a notifier or a suppressing scope

std::atomic<bool> gTracking{false};
std::atomic<TTrackingOptions> gOptions{0};
// Mirrors the list's size so that the throw path can test for notifiers without taking the lock.
std::atomic<std::size_t> gNotifierCount{0};

struct TNotifierEntry {
    TNotifierId Id;
    TNotifierPriority Priority;
    TExceptNotifier Notifier;
};

struct TNotifierList {
    std::shared_mutex Lock;
    std::vector<TNotifierEntry> Entries;  // high priority first
    TNotifierId NextId = 1;
    // Throws during the process's shut-down, after this list is gone, are not notified.
    ~TNotifierList() { gNotifierCount.store(0); }
};

// A function-local static is built on first use, so registration works even from another file's
// static initializer.
TNotifierList& Notifiers() {
    static TNotifierList list;
    return list;
}

// Captures the calling thread's stack and keeps the frames from `from` outwards.
void CaptureStack(void* from) {
    TThreadStack& stack = tLastStack;
    const std::size_t stored =
        boost::stacktrace::safe_dump_to(0, stack.Frames, sizeof stack.Frames);
    // Example: 10 stored entries leave 9 frames once the null is dropped; if `from` sits at index
    // 3, entries 3 to 8 move to 0 to 5 and the count becomes 6. When `from` is not found, every
    // frame is kept.
    std::size_t count = stored > 0 ? stored - 1 : 0;
    if (from) {
        const auto begin = std::begin(stack.Frames);
        const auto found = std::find(begin, begin + count, from);
        if (found != begin + count) {
            const auto skipped = static_cast<std::size_t>(found - begin);
            std::copy(found, begin + count, begin);
            count -= skipped;
        }
    }
    stack.Count = count;
}

void CallNotifiers(const TExceptObject& object, void* address, bool isOS) noexcept {
    // Raised first so that a throw inside a notifier does not re-enter the notifiers on this
    // thread.
    ++tSuppressed;
    {
        TNotifierList& list = Notifiers();
        // The shared lock lets several threads notify at once, while Add and Remove wait for every
        // running notifier to finish.
        std::shared_lock guard(list.Lock);
        for (const TNotifierEntry& entry : list.Entries) {
            try {
                entry.Notifier(object, address, isOS);
            } catch (...) {
                // a failing notifier must not replace the exception being raised
            }
        }
    }
    --tSuppressed;
}

bool WantsNotification() {
    return gTracking.load(std::memory_order_relaxed) &&
           gNotifierCount.load(std::memory_order_relaxed) > 0 && tSuppressed == 0;
}

}  // namespace

void AddTrackingOptions(TTrackingOptions options) {
    // Works bit by bit: adding 1 to options 2 gives 3, and removing 1 from 3 gives 2.
    gOptions.fetch_or(options);
}
void RemoveTrackingOptions(TTrackingOptions options) {
    gOptions.fetch_and(~options);
}
TTrackingOptions TrackingOptions() {
    return gOptions.load();
}

void StartExceptionTracking() {
    gTracking.store(true);
}
void StopExceptionTracking() {
    gTracking.store(false);
}
bool IsExceptionTrackingActive() {
    return gTracking.load();
}

std::string TExceptObject::ClassName() const {
    if (!FType) return {};
    const char* name = FType->name();
    if (*name == '*') ++name;  // a type local to one translation unit
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    // A failed demangle falls back to the raw type name.
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

const std::exception* TExceptObject::AsException() const {
    if (!FType || !FObject) return nullptr;
    // The runtime's own catch matching: could a handler for std::exception take this object?
    void* adjusted = FObject;
    // On a match the runtime also moves `adjusted` to the std::exception subobject, which need not
    // sit at the object's start under multiple inheritance.
    if (!typeid(std::exception).__do_catch(FType, &adjusted, 1)) return nullptr;
    return static_cast<const std::exception*>(adjusted);
}

TNotifierId AddExceptNotifier(TExceptNotifier notifier, TNotifierPriority priority) {
    TNotifierList& list = Notifiers();
    std::unique_lock guard(list.Lock);
    // Ids start at 1 and only grow, so 0 can mean "not registered".
    const TNotifierId id = list.NextId++;
    // A High entry goes after the earlier High ones and before the first Normal one: adding H2 to
    // [H1, N1] gives [H1, H2, N1]. A Normal entry is appended.
    const auto position = priority == TNotifierPriority::High
                              ? std::find_if(list.Entries.begin(), list.Entries.end(),
                                             [](const TNotifierEntry& entry) {
                                                 return entry.Priority != TNotifierPriority::High;
                                             })
                              : list.Entries.end();
    list.Entries.insert(position, TNotifierEntry{id, priority, std::move(notifier)});
    gNotifierCount.store(list.Entries.size());
    return id;
}

void RemoveExceptNotifier(TNotifierId id) {
    TNotifierList& list = Notifiers();
    std::unique_lock guard(list.Lock);
    // An unknown or already removed id removes nothing.
    std::erase_if(list.Entries, [id](const TNotifierEntry& entry) { return entry.Id == id; });
    gNotifierCount.store(list.Entries.size());
}

std::size_t ExceptNotifierCount() {
    return gNotifierCount.load();
}

void NotifyException(const TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS) {
    // Ignores gTracking and the frames option: with notifiers registered, this always captures a
    // trace that starts at this function's caller.
    if (gNotifierCount.load() == 0 || tSuppressed > 0) return;
    CaptureStack(__builtin_return_address(0));
    CallNotifiers(ExceptObj, ExceptAddr, IsOS);
}

std::span<void* const> LastExceptStack() {
    const TThreadStack& stack = tLastStack;
    // Views thread-local storage, which this thread's next captured throw overwrites.
    return {stack.Frames, stack.Count};
}

TSuppressExceptNotification::TSuppressExceptNotification() {
    ++tSuppressed;
}
TSuppressExceptNotification::~TSuppressExceptNotification() {
    --tSuppressed;
}

TExceptNotifierRegistration& TExceptNotifierRegistration::operator=(
    TExceptNotifierRegistration&& other) noexcept {
    if (this != &other) {
        // Drops this object's own registration before taking the other's; the other is left at 0,
        // so its destructor removes nothing.
        Reset();
        FId = other.FId;
        other.FId = 0;
    }
    return *this;
}

void TExceptNotifierRegistration::Reset() {
    if (FId != 0) RemoveExceptNotifier(FId);
    FId = 0;
}

}  // namespace zelvanto::platform::stacktrace

// Called by the throw wrapper for every throw; cheap when nothing listens, and never throws.
extern "C" void zelvanto_stacktrace_ExceptionThrown(void* object, void* type, void* address) {
    using namespace zelvanto::platform::stacktrace;
    if (!WantsNotification()) return;
    if (TrackingOptions() & toExceptionFrames)
        CaptureStack(address);
    else
        tLastStack.Count = 0;
    CallNotifiers(TExceptObject(object, static_cast<const std::type_info*>(type)), address, false);
}
