// Per-thread COM error information and the safecall convention in both directions.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "platform/Exception.h"
#include "platform/com/HResult.h"

namespace zelvanto::platform::com {

struct ErrorInfo {
    std::string description;  // UTF-8
    std::string source;
};

// The thread's error information is one slot per thread for the whole process, kept in a
// shared library (as the system keeps it), so that a description set in the add-in module
// reaches the host that called it.
#define ZELVANTO_OLEAUT_API __attribute__((visibility("default")))

// Sets the calling thread's error information, replacing what was there.
ZELVANTO_OLEAUT_API void SetErrorInfo(ErrorInfo info);
// Takes the calling thread's error information, leaving none.
ZELVANTO_OLEAUT_API std::optional<ErrorInfo> TakeErrorInfo();

// A failing HRESULT raised as an exception; the message is the error's description.
class OleException : public Exception {
  public:
    OleException(HRESULT code, const std::string& message) : Exception(message), code_(code) {}
    HRESULT Code() const { return code_; }

  private:
    HRESULT code_;
};

// A readable text for a result code without a description ("OLE error 80004005").
std::string HResultText(HRESULT hr);

// Turns a failing result back into an exception in the caller, with the callee's
// error description when it left one.
void OleCheck(HRESULT hr);

// Stores the exception's message as the thread's error description and answers its
// own code when it carries a negative one, else E_UNEXPECTED.
HRESULT HandleSafecallException(std::exception_ptr error) noexcept;

// Runs the body of an interface member: S_OK, or the failing result of the exception
// that left it. No exception crosses the interface.
template <class Body>
HRESULT Safecall(Body&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (...) {
        return HandleSafecallException(std::current_exception());
    }
}

}  // namespace zelvanto::platform::com
