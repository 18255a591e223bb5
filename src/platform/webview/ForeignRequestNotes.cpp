/*
 * Remembers hashes of foreign-started request addresses, up to Capacity, then refuses everything.
 */
#include "platform/webview/ForeignRequestNotes.h"

#include <functional>

namespace zelvanto::platform::webview {

bool TForeignRequestNotes::Note(std::string_view Uri) {
    if (FFull) return false;
    const std::size_t hash = std::hash<std::string_view>{}(Uri);
    if (FHashes.count(hash)) return false;
    // A note that would exceed Capacity sets FFull and answers true. A repeated hash returns
    // earlier and never fills the set.
    if (FHashes.size() == Capacity) {
        FFull = true;
        FHashes.clear();  // no longer needed: every challenge is refused
        return true;
    }
    FHashes.insert(hash);
    return false;
}

bool TForeignRequestNotes::Refuses(std::string_view Uri) const {
    return FFull || FHashes.count(std::hash<std::string_view>{}(Uri)) > 0;
}

}  // namespace zelvanto::platform::webview
