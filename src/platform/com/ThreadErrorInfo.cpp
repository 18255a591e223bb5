// The per-thread error information, one slot per thread for every module of the process.
#include <utility>

#include "platform/com/ErrorInfo.h"

namespace zelvanto::platform::com {

namespace {
thread_local std::optional<ErrorInfo> threadErrorInfo;
}

void SetErrorInfo(ErrorInfo info) {
    threadErrorInfo = std::move(info);
}

std::optional<ErrorInfo> TakeErrorInfo() {
    return std::exchange(threadErrorInfo, std::nullopt);
}

}  // namespace zelvanto::platform::com
