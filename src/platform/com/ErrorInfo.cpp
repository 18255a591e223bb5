#include "platform/com/ErrorInfo.h"

#include <cstdio>
#include <utility>

namespace zelvanto::platform::com {

// SetErrorInfo and TakeErrorInfo live in ThreadErrorInfo.cpp, a shared library of its own.

std::string HResultText(HRESULT hr) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "OLE error %08X", static_cast<unsigned>(hr));
    return buf;
}

void OleCheck(HRESULT hr) {
    if (Succeeded(hr)) return;
    auto info = TakeErrorInfo();
    std::string message = info && !info->description.empty() ? info->description : HResultText(hr);
    throw OleException(hr, message);
}

HRESULT HandleSafecallException(std::exception_ptr error) noexcept {
    HRESULT result = E_UNEXPECTED;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const OleException& e) {
        message = e.what();
        if (Failed(e.Code())) result = e.Code();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    try {
        SetErrorInfo({std::move(message), {}});
    } catch (...) {
        // Out of memory while recording the description: the code still tells the caller.
    }
    return result;
}

}  // namespace zelvanto::platform::com
