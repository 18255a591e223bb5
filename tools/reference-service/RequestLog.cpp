/*
 * Keeps logged requests behind one mutex, so the server thread can add while a test reads, and
 * finds headers by their case-insensitive name.
 */
#include "RequestLog.h"

#include <strings.h>

namespace refservice {

namespace {
bool SameName(std::string_view a, std::string_view b) {
    // Lengths are compared first, so strncasecmp covers whole names: "content-type" matches
    // "Content-Type" but not "Content-Type2".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}
}  // namespace

std::string LoggedRequest::Header(std::string_view name) const {
    // The multimap orders its keys case-sensitively, so "first" means first in that order among
    // all spellings of the name.
    for (const auto& [key, value] : Headers)
        if (SameName(key, name)) return value;
    return {};
}

bool LoggedRequest::HasHeader(std::string_view name) const {
    for (const auto& entry : Headers)
        if (SameName(entry.first, name)) return true;
    return false;
}

std::uint64_t ContentHash(std::string_view bytes) {
    // Starts from the FNV-1a offset basis, so ContentHash("") returns it unchanged; ReadParts
    // extends that value chunk by chunk.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

void RequestLog::Add(LoggedRequest request) {
    std::lock_guard guard(FLock);
    FRequests.push_back(std::move(request));
}

std::vector<LoggedRequest> RequestLog::Requests() const {
    std::lock_guard guard(FLock);
    // Returns a copy taken under the lock, so callers can read it while requests keep arriving.
    return FRequests;
}

std::size_t RequestLog::Count() const {
    std::lock_guard guard(FLock);
    return FRequests.size();
}

void RequestLog::Clear() {
    std::lock_guard guard(FLock);
    FRequests.clear();
}

}  // namespace refservice
