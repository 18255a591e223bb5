// What an endpoint answers, before the scenario's faults are applied.
#pragma once

#include <string>

namespace refservice {

struct Answer {
    int Status = 200;
    std::string Body;
    std::string ContentType = "application/xml";
};

// Escapes text for XML character data and attribute values.
std::string EscapeXml(const std::string& text);

}  // namespace refservice
