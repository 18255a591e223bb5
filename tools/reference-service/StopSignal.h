// Lets held and slowed requests end as soon as the service stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace refservice {

class StopSignal {
  public:
    // Waits up to `duration`; false when the service stopped meanwhile.
    template <typename Duration>
    bool WaitFor(Duration duration) {
        std::unique_lock lock(FLock);
        return !FCondition.wait_for(lock, duration, [this] { return FStopped; });
    }
    void WaitUntilStopped() {
        std::unique_lock lock(FLock);
        FCondition.wait(lock, [this] { return FStopped; });
    }
    void Stop() {
        {
            std::lock_guard guard(FLock);
            FStopped = true;
        }
        FCondition.notify_all();
    }
    void Reset() {
        std::lock_guard guard(FLock);
        FStopped = false;
    }

  private:
    std::mutex FLock;
    std::condition_variable FCondition;
    bool FStopped = false;
};

}  // namespace refservice
