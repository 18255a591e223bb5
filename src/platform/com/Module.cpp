#include "platform/com/Unknown.h"

namespace zelvanto::platform::com {

// One pair of counters per module: each module links its own copy of this layer.
std::atomic<long>& ModuleObjectCount() {
    static std::atomic<long> count{0};
    return count;
}

std::atomic<long>& ModuleLockCount() {
    static std::atomic<long> count{0};
    return count;
}

}  // namespace zelvanto::platform::com
