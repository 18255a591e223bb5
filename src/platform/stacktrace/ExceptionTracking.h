// Exception tracking: every C++ exception thrown in the add-in's own code, caught afterwards or
// not, is seen at its throw; while tracking is on and a notifier is registered, its stack trace
// is captured and every notifier is called on the throwing thread, before the throw proceeds.
//
// The throws are seen through a wrapper of the runtime's throw routine; every binary that
// links this library must be linked with the options of zelvanto_exception_tracking() (CMake),
// which this library's target carries to whatever links it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <typeinfo>

namespace zelvanto::platform::stacktrace {

// What tracking records of each exception.
enum TTrackingOption : unsigned {
    toExceptionFrames = 1u << 0,  // capture the stack trace of every exception
    toRawMode = 1u << 1,          // walk the stack by its unwind tables (always so here)
};
using TTrackingOptions = unsigned;

void AddTrackingOptions(TTrackingOptions options);
void RemoveTrackingOptions(TTrackingOptions options);
TTrackingOptions TrackingOptions();

void StartExceptionTracking();
void StopExceptionTracking();
bool IsExceptionTrackingActive();

// The object being thrown, valid while the notifiers run.
class TExceptObject {
  public:
    TExceptObject(void* object, const std::type_info* type) : FObject(object), FType(type) {}
    // The demangled name of the thrown type ("zelvanto::platform::Exception", "int").
    std::string ClassName() const;
    // The thrown object as a std::exception, or nullptr when its type does not derive from it.
    const std::exception* AsException() const;
    void* Object() const { return FObject; }
    const std::type_info* Type() const { return FType; }

  private:
    void* FObject;
    const std::type_info* FType;
};

// ExceptAddr: the address at which the exception was raised (the return address of the throw).
// IsOS: true for an operating-system exception.
using TExceptNotifier =
    std::function<void(const TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS)>;
using TNotifierId = std::uint64_t;
enum class TNotifierPriority { Normal, High };

// High-priority notifiers are called before normal ones, each group in registration order.
// An exception that leaves a notifier is swallowed: the original throw goes on.
TNotifierId AddExceptNotifier(TExceptNotifier notifier,
                              TNotifierPriority priority = TNotifierPriority::Normal);
// Once this returns, the notifier is not running and is never called again.
void RemoveExceptNotifier(TNotifierId id);
std::size_t ExceptNotifierCount();

// Calls the notifiers as a throw does (with the calling thread's stack as the trace), for an
// exception that reaches the add-in by another road, such as an operating-system exception.
void NotifyException(const TExceptObject& ExceptObj, void* ExceptAddr, bool IsOS);

// The stack trace of the last exception that the calling thread raised while notifiers were
// registered: frame return addresses, innermost first, starting in the throwing function.
std::span<void* const> LastExceptStack();

// While one exists on a thread, that thread's throws are not notified. Code that holds a lock
// which a notifier also takes (the log's) uses it, so that a throw inside cannot deadlock.
class TSuppressExceptNotification {
  public:
    TSuppressExceptNotification();
    ~TSuppressExceptNotification();
    TSuppressExceptNotification(const TSuppressExceptNotification&) = delete;
    TSuppressExceptNotification& operator=(const TSuppressExceptNotification&) = delete;
};

// Registers a notifier for its own lifetime.
class TExceptNotifierRegistration {
  public:
    TExceptNotifierRegistration() = default;
    explicit TExceptNotifierRegistration(TExceptNotifier notifier,
                                         TNotifierPriority priority = TNotifierPriority::Normal)
        : FId(AddExceptNotifier(std::move(notifier), priority)) {}
    ~TExceptNotifierRegistration() { Reset(); }
    TExceptNotifierRegistration(TExceptNotifierRegistration&& other) noexcept : FId(other.FId) {
        other.FId = 0;
    }
    TExceptNotifierRegistration& operator=(TExceptNotifierRegistration&& other) noexcept;
    void Reset();
    bool Registered() const { return FId != 0; }

  private:
    TNotifierId FId = 0;
};

}  // namespace zelvanto::platform::stacktrace
