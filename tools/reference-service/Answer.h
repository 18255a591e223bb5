// What an endpoint answers, before the scenario's faults are applied.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace refservice {

struct Answer {
    Answer(int status = 200, std::string body = {}, std::string contentType = "application/xml",
           std::string location = {})
        : Status(status),
          Body(std::move(body)),
          ContentType(std::move(contentType)),
          Location(std::move(location)) {}

    int Status;
    std::string Body;
    std::string ContentType;
    std::string Location;                                      // for a redirect
    std::vector<std::pair<std::string, std::string>> Headers;  // further response headers
};

// Escapes text for XML character data and attribute values.
std::string EscapeXml(const std::string& text);

// A refusal with its reason as a small XML document.
inline Answer ErrorAnswer(int status, const std::string& text) {
    return Answer{status, "<?xml version=\"1.0\"?>\n<error>" + EscapeXml(text) + "</error>\n"};
}

}  // namespace refservice
