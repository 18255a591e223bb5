/*
 * Tests the exception tracking hooks: while tracking is on, a throw calls the registered notifiers
 * with the thrown object, an address and an OS flag, and LastExceptStack holds that throw's
 * frames. The fixture sets toExceptionFrames and toRawMode, starts tracking and registers one
 * recording notifier, so each test reads its own throws from Seen. Other tests unregister, stop
 * tracking, suppress a scope, rank notifiers by priority, let a notifier throw, call
 * NotifyException directly and throw on several threads while notifiers come and go.
 */
#include "platform/stacktrace/ExceptionTracking.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "platform/stacktrace/StackInfo.h"

namespace zelvanto::platform::stacktrace {
namespace {

// Holds the line of the throw statement two lines below, so moving either line breaks the location
// checks.
constexpr int kThrowLine = __LINE__ + 2;
// noinline keeps this as a frame of its own, so address and stack lookups can find its name.
[[gnu::noinline]] void ThrowRuntimeError(const char* message) {
    throw std::runtime_error(message);
}

// Adds a frame so the stack shows ThrowRuntimeError above ThrowFromDeeper.
[[gnu::noinline]] void ThrowFromDeeper(const char* message) {
    ThrowRuntimeError(message);
    asm volatile("");  // keeps the call from becoming a jump
}

// Copies of one notification, kept so tests can inspect it after the catch.
struct TSeen {
    std::string ClassName;
    bool IsException = false;
    std::string Message;
    void* Address = nullptr;
    bool IsOS = false;
    std::vector<std::string> Stack;
};

class ExceptionTrackingTest : public ::testing::Test {
  protected:
    // The registration is a fixture member, so the recorder stays registered for the whole test
    // unless the test resets it.
    void SetUp() override {
        AddTrackingOptions(toExceptionFrames | toRawMode);
        StartExceptionTracking();
        Registration =
            TExceptNotifierRegistration([this](const TExceptObject& object, void* address,
                                               bool isOS) { Record(object, address, isOS); });
    }

    // Runs during the throw, so it copies the class name, what() when AsException is non-null, and
    // the stack as strings at once. Only the push is locked, since the threaded test calls this
    // from several threads.
    void Record(const TExceptObject& object, void* address, bool isOS) {
        TSeen seen;
        seen.ClassName = object.ClassName();
        const std::exception* exception = object.AsException();
        seen.IsException = exception != nullptr;
        if (exception) seen.Message = exception->what();
        seen.Address = address;
        seen.IsOS = isOS;
        seen.Stack = StackToStrings(LastExceptStack());
        std::lock_guard guard(Lock);
        Seen.push_back(std::move(seen));
    }

    std::mutex Lock;
    std::vector<TSeen> Seen;
    TExceptNotifierRegistration Registration;
};

// The notified address must resolve to ThrowRuntimeError at kThrowLine in this source. The stack
// must start at that frame with ThrowFromDeeper next, which the noinline helpers ensure.
TEST_F(ExceptionTrackingTest, CaughtExceptionIsSeenWithTypeMessageAndStack) {
    try {
        ThrowFromDeeper("boom");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    const TSeen& seen = Seen.front();
    EXPECT_EQ(seen.ClassName, "std::runtime_error");
    EXPECT_TRUE(seen.IsException);
    EXPECT_EQ(seen.Message, "boom");
    EXPECT_FALSE(seen.IsOS);

    const TLocationInfo location = GetLocationInfo(seen.Address);
    EXPECT_NE(location.ProcedureName.find("ThrowRuntimeError"), std::string::npos)
        << location.ProcedureName;
    EXPECT_EQ(location.SourceName, "ExceptionTrackingTest.cpp");
    EXPECT_EQ(location.UnitName, "ExceptionTrackingTest");
    EXPECT_EQ(location.LineNumber, kThrowLine);

    ASSERT_GE(seen.Stack.size(), 3u);
    EXPECT_NE(seen.Stack[0].find("ThrowRuntimeError"), std::string::npos) << seen.Stack[0];
    EXPECT_NE(seen.Stack[0].find("(Line " + std::to_string(kThrowLine) +
                                 ", \"ExceptionTrackingTest.cpp\""),
              std::string::npos)
        << seen.Stack[0];
    EXPECT_NE(seen.Stack[1].find("ThrowFromDeeper"), std::string::npos) << seen.Stack[1];
}

TEST_F(ExceptionTrackingTest, OwnExceptionClassIsNamed) {
    try {
        throw platform::Exception("Cannot read the settings");
    } catch (const std::exception&) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].ClassName, "zelvanto::platform::Exception");
    EXPECT_EQ(Seen[0].Message, "Cannot read the settings");
}

// Any thrown type is reported by its type name, while AsException returns null for it, leaving
// Message empty.
TEST_F(ExceptionTrackingTest, ObjectThatIsNoExceptionHasOnlyItsClass) {
    try {
        throw 42;
    } catch (int) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].ClassName, "int");
    EXPECT_FALSE(Seen[0].IsException);
}

// The count drops to zero after Reset, so a later throw reaches no notifier.
TEST_F(ExceptionTrackingTest, NothingIsSeenAfterUnregistering) {
    Registration.Reset();
    EXPECT_EQ(ExceptNotifierCount(), 0u);
    try {
        ThrowRuntimeError("unseen");
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(Seen.empty());
}

// Stopping silences notification without dropping the registration, and starting again brings back
// the same notifier.
TEST_F(ExceptionTrackingTest, NothingIsSeenWhileTrackingIsStopped) {
    StopExceptionTracking();
    try {
        ThrowRuntimeError("unseen");
    } catch (const std::exception&) {
    }
    EXPECT_TRUE(Seen.empty());
    StartExceptionTracking();
    try {
        ThrowRuntimeError("seen");
    } catch (const std::exception&) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Message, "seen");
}

// Without toExceptionFrames, the throw is still notified but carries no stack.
TEST_F(ExceptionTrackingTest, WithoutFrameTrackingTheStackIsEmpty) {
    RemoveTrackingOptions(toExceptionFrames);
    try {
        ThrowRuntimeError("no frames");
    } catch (const std::exception&) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].Stack.empty());
}

// The caller must still catch the original runtime_error. The throwing notifier runs once, and its
// logic_error never reaches the recorder.
TEST_F(ExceptionTrackingTest, AFailingNotifierDoesNotReplaceTheException) {
    std::atomic<int> calls{0};
    TExceptNotifierRegistration failing([&](const TExceptObject&, void*, bool) {
        ++calls;
        throw std::logic_error("notifier failed");
    });
    try {
        ThrowRuntimeError("original");
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "original");
    }
    EXPECT_EQ(calls.load(), 1);
    ASSERT_EQ(Seen.size(), 1u);  // the notifier's own throw is not notified
    EXPECT_EQ(Seen[0].Message, "original");
}

// Suppression lasts only while quiet is alive, so the throw after its scope is seen.
TEST_F(ExceptionTrackingTest, ThrowsInsideASuppressingScopeAreNotSeen) {
    {
        TSuppressExceptNotification quiet;
        try {
            ThrowRuntimeError("inside");
        } catch (const std::exception&) {
        }
    }
    try {
        ThrowRuntimeError("outside");
    } catch (const std::exception&) {
    }
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].Message, "outside");
}

// high is registered after normal yet runs first, so priority, not registration order, sets the
// order.
TEST_F(ExceptionTrackingTest, HighPriorityNotifiersComeFirst) {
    std::vector<std::string> order;
    TExceptNotifierRegistration normal(
        [&](const TExceptObject&, void*, bool) { order.push_back("normal"); });
    TExceptNotifierRegistration high(
        [&](const TExceptObject&, void*, bool) { order.push_back("high"); },
        TNotifierPriority::High);
    try {
        ThrowRuntimeError("ordered");
    } catch (const std::exception&) {
    }
    EXPECT_EQ(order, (std::vector<std::string>{"high", "normal"}));
}

// A hand-made notification, as for an OS fault, passes isOS and the given address through, and a
// stack is captured though nothing was thrown.
TEST_F(ExceptionTrackingTest, NotifyExceptionReachesTheNotifiersAsOS) {
    const std::runtime_error error("access violation");
    int marker = 0;
    NotifyException(TExceptObject(const_cast<std::runtime_error*>(&error), &typeid(error)), &marker,
                    true);
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_TRUE(Seen[0].IsOS);
    EXPECT_EQ(Seen[0].Message, "access violation");
    EXPECT_EQ(Seen[0].Address, &marker);
    EXPECT_FALSE(Seen[0].Stack.empty());
}

TEST_F(ExceptionTrackingTest, ThrowsOnManyThreadsAreSeenOnTheirOwnThread) {
    constexpr int kThreads = 4;
    constexpr int kThrows = 200;
    // thread_local gives each thrower its own count, used in the lambdas without capture.
    thread_local int seenHere = 0;
    std::atomic<int> total{0};
    TExceptNotifierRegistration counting([&](const TExceptObject&, void*, bool) {
        ++seenHere;
        ++total;
    });
    std::atomic<bool> done{false};
    // Registering and removing notifiers must not disturb notifications running on other threads.
    std::thread churn([&] {  // registers and removes a notifier all the while
        while (!done.load())
            TExceptNotifierRegistration passing([](const TExceptObject&, void*, bool) {});
    });
    std::vector<std::thread> throwers;
    std::atomic<int> wrong{0};
    for (int thread = 0; thread < kThreads; ++thread)
        throwers.emplace_back([&] {
            for (int i = 0; i < kThrows; ++i) {
                try {
                    ThrowRuntimeError("threaded");
                } catch (const std::exception&) {
                }
            }
            // Each thread must have seen exactly its own 200 throws, so notifiers run on the
            // throwing thread and none are lost or doubled.
            if (seenHere != kThrows) ++wrong;
        });
    for (auto& thread : throwers) thread.join();
    done = true;
    churn.join();
    EXPECT_EQ(wrong.load(), 0);
    // 4 threads × 200 throws = 800 notifications in all.
    EXPECT_EQ(total.load(), kThreads * kThrows);
}

}  // namespace
}  // namespace zelvanto::platform::stacktrace
