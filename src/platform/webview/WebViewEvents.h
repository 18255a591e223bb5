// What the embedded browser's event handlers see: the arguments of its events and the browser
// as a request handler may use it. No Qt here, so that the add-in's own units can handle the
// events without the browser engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelvanto::platform::webview {

// The resource contexts and request source kinds of a request filter (the engine has no
// finer division: every filter covers them all).
enum class TWebResourceContext { All };
enum class TWebResourceRequestSourceKinds { All };

// A request that matches one of the browser's request filters, before it is sent. Only the
// browser's own requests (its navigation, reload, history) and those that a document of the
// request address's own origin starts come here: a request that a document of another origin
// (or a document without an origin, as a sandboxed frame) starts is sent as it is.
class TWebResourceRequestedEventArgs {
  public:
    virtual ~TWebResourceRequestedEventArgs() = default;
    virtual std::string Uri() const = 0;
    // Sets the request header `Name`, replacing one of that name.
    virtual void SetHeader(std::string_view Name, std::string_view Value) = 0;
};

// The browser as a request handler may use it.
class TWebView {
  public:
    virtual ~TWebView() = default;
    // Runs `Step` on the user-interface thread once the engine's request callback has returned
    // (a step may run a modal dialog, which the engine's callback must not); when it answers
    // true and the browser still exists, the page is loaded again. While one step waits or
    // runs, further ones are dropped.
    virtual void ReloadAfter(std::function<bool()> Step) = 0;
};

// A server asks for Basic credentials. The handler answers with `Response`; a challenge it
// leaves unanswered is refused, and the browser shows the server's refusal. A challenge to a
// filtered address that a document of another origin has asked for in this browser is
// refused without asking, whoever asks for that address later (ForeignRequestNotes.h).
struct TBasicAuthenticationRequestedEventArgs {
    struct TResponse {
        std::string UserName;
        std::string Password;
    };
    std::string Uri;
    TResponse Response;
    // Set by Answer: the response carries the credentials to send.
    bool Answered = false;

    void Answer(std::string UserName, std::string Password) {
        Response.UserName = std::move(UserName);
        Response.Password = std::move(Password);
        Answered = true;
    }
};

// A page asks for a new window (a link with a target, window.open). Unless the handler
// takes care of it (`Handled`), nothing opens: the browser opens no window of its own.
struct TNewWindowRequestedEventArgs {
    std::string Uri;
    bool Handled = false;
    // The user asked for it (a click, a key); false for a page's script acting by itself.
    // The engine does not say which document asked: a click in a frame counts as well.
    bool IsUserInitiated = false;
};

// The browser refused a request so that headers a handler gave reach no other origin: `To`
// is the refused address, `From` the address it came from (the redirecting address for the
// page's own navigation, else the page that asked for it).
struct TRequestRefusedEventArgs {
    std::string From;
    std::string To;
};

struct TNavigationStartingEventArgs {
    std::string Uri;
};
struct TNavigationCompletedEventArgs {
    bool IsSuccess = false;
};
struct TFrameNavigationEventArgs {
    std::string Uri;
};
// A page or one of its frames posted a message (chrome.webview.postMessage).
struct TWebMessageReceivedEventArgs {
    std::string Source;            // the address of the document that posted it
    std::string WebMessageAsJson;  // the message as JSON
};

}  // namespace zelvanto::platform::webview
