// The texts that name a failed service request, in the log and in the messages shown: what
// failed, the request's URL in double quotes, the proxy where the record names one, and the
// HTTP status of the answer where there was an answer. URL and proxy are written without user
// name and password, and without the query values that carry a password.
#pragma once

#include <string>
#include <string_view>

namespace zelvanto {

// `what` followed by the URL in double quotes, e.g. `Cannot get report from "https://..."`.
std::string FailedRequestText(std::string_view what, std::string_view url);
// The same, followed by " using proxy " and the proxy (empty when none) in double quotes.
std::string FailedRequestText(std::string_view what, std::string_view url, std::string_view proxy);

// How a request's record writes the answer's status code.
enum class THttpStatusForm {
    InParentheses,       // " (HTTP status code: 503)"
    AfterSemicolon,      // "; HTTP status code: 503" (the configuration and metadata requests)
    ShortInParentheses,  // " (code: 503)" (the owners list)
};

// `text` followed by the status code in that form.
std::string WithHttpStatus(std::string_view text, int statusCode,
                           THttpStatusForm form = THttpStatusForm::InParentheses);

}  // namespace zelvanto
