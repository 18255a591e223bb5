// Every request the reference service received, for tests to inspect.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace refservice {

struct LoggedPart {
    std::string Name;
    std::string FileName;     // empty for a field
    std::string ContentType;  // empty when the part carried none
    std::size_t Size = 0;
    std::uint64_t Hash = 0;  // ContentHash of the part's bytes
    std::string Value;       // a field's text (file contents are not kept)
};

struct LoggedRequest {
    std::string Method;
    std::string Path;
    std::string Query;  // as sent, without "?"
    std::multimap<std::string, std::string> Headers;
    std::size_t BodySize = 0;
    std::vector<LoggedPart> Parts;  // a multipart body's parts, in order
    std::chrono::steady_clock::time_point Arrived = std::chrono::steady_clock::now();

    // The first value of a header (names ignore case), or empty text.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
};

// FNV-1a, 64 bits: enough to tell that a large part arrived intact.
std::uint64_t ContentHash(std::string_view bytes);

class RequestLog {
  public:
    void Add(LoggedRequest request);
    std::vector<LoggedRequest> Requests() const;
    std::size_t Count() const;
    void Clear();

  private:
    mutable std::mutex FLock;
    std::vector<LoggedRequest> FRequests;
};

}  // namespace refservice
