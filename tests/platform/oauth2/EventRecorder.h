// Records the events of an OAuth2 client for the tests, and waits for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/oauth2/OAuth2Client.h"

namespace zelvanto::testing {

// One recorded callback. Name says which event it was, and only the member that event fills
// carries data. HTTPResponse stores its code and text in Error.Error.
struct RecordedEvent {
    std::string Name;
    platform::oauth2::TAccessTokenEvent Token;
    platform::oauth2::TErrorEvent Error;
};

// Collects events from client callbacks, which may arrive on other threads, under FLock, and lets
// a test block until enough have arrived.
class EventRecorder {
  public:
    // Hooks every event of `client` (and its browser to `open`).
    void Attach(platform::oauth2::TOAuth2Client& client) {
        using namespace platform::oauth2;
        // The lambdas capture this, so the recorder must outlive every callback the client can
        // still make.
        client.OnAfterAccessToken = [this](const TAccessTokenEvent& e) {
            Add({"AfterAccessToken", e, {}});
        };
        client.OnAfterRefreshToken = [this](const TAccessTokenEvent& e) {
            Add({"AfterRefreshToken", e, {}});
        };
        client.OnErrorAccessToken = [this](const TErrorEvent& e) {
            Add({"ErrorAccessToken", {}, e});
        };
        client.OnErrorAuthorizeCode = [this](const TErrorEvent& e) {
            Add({"ErrorAuthorizeCode", {}, e});
        };
        client.OnErrorRefreshToken = [this](const TErrorEvent& e) {
            Add({"ErrorRefreshToken", {}, e});
        };
        // The code and text are joined into Error.Error, e.g. "400 Bad Request". The handler
        // leaves both unchanged, so the answer the client sends is not altered.
        client.OnHTTPResponse = [this](int& code, std::string& text) {
            RecordedEvent event{"HTTPResponse", {}, {}};
            event.Error.Error = std::to_string(code) + " " + text;
            Add(event);
        };
    }

    // Waits until `count` events have arrived (a guard against a hang, not a speed test).
    std::vector<RecordedEvent> WaitFor(std::size_t count, const char* ignoring = "HTTPResponse") {
        // The predicate form of wait_for tolerates spurious wakeups. After 60 seconds it returns
        // with whatever has come, so callers check the size they get back.
        std::unique_lock guard(FLock);
        FChanged.wait_for(guard, std::chrono::seconds(60),
                          [&] { return Counted(ignoring) >= count; });
        std::vector<RecordedEvent> found;
        // Events named `ignoring` count neither toward `count` nor in the result. More than
        // `count` may be returned if further events arrived meanwhile.
        for (const auto& event : FEvents)
            if (event.Name != ignoring) found.push_back(event);
        return found;
    }

    std::vector<RecordedEvent> All() {
        std::lock_guard guard(FLock);
        return FEvents;
    }

  private:
    // Notifies after releasing the lock, so a woken waiter can take the lock at once.
    void Add(RecordedEvent event) {
        {
            std::lock_guard guard(FLock);
            FEvents.push_back(std::move(event));
        }
        FChanged.notify_all();
    }
    std::size_t Counted(const char* ignoring) const {
        std::size_t n = 0;
        // std::string compared with a C string compares by content.
        for (const auto& event : FEvents) n += event.Name != ignoring;
        return n;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<RecordedEvent> FEvents;
};

}  // namespace zelvanto::testing
