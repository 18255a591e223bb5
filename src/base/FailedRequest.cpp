/*
 * Composes failure texts from a description, a quoted URL with credentials removed, an optional
 * proxy, and an HTTP status code in one of three forms.
 */
#include "base/FailedRequest.h"

#include "base/Logger.h"

namespace zelvanto {

namespace {

std::string QuotedAddress(std::string_view address) {
    return "\"" + RedactUrl(address) + "\"";
}

}  // namespace

std::string FailedRequestText(std::string_view what, std::string_view url) {
    return std::string(what) + QuotedAddress(url);
}

std::string FailedRequestText(std::string_view what, std::string_view url, std::string_view proxy) {
    return FailedRequestText(what, url) + " using proxy " + QuotedAddress(proxy);
}

// For example, WithHttpStatus("x", 503) gives "x (HTTP status code: 503)".
std::string WithHttpStatus(std::string_view text, int statusCode, THttpStatusForm form) {
    const std::string code = std::to_string(statusCode);
    switch (form) {
        case THttpStatusForm::AfterSemicolon:
            return std::string(text) + "; HTTP status code: " + code;
        case THttpStatusForm::ShortInParentheses:
            return std::string(text) + " (code: " + code + ")";
        case THttpStatusForm::InParentheses:
            break;
    }
    // InParentheses breaks out of the switch to this return, which also serves any value outside
    // the enum.
    return std::string(text) + " (HTTP status code: " + code + ")";
}

}  // namespace zelvanto
