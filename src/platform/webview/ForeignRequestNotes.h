// The addresses of the filtered requests that a document of another origin started, kept so
// that a server's challenge to one of them is never answered with the user's credentials.
// The engine's challenge names only the address, so two requests to one address cannot be
// told apart: an address once noted stays noted for the browser's life, whoever asks for it
// later. Each address is kept as a hash (a collision refuses a challenge the browser could
// have answered, never the other way round), at most Capacity of them; a note that cannot be
// kept would be lost, so once they are full every challenge is refused.
#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_set>

namespace zelvanto::platform::webview {

class TForeignRequestNotes {
  public:
    static constexpr std::size_t Capacity = 4096;

    // Notes a request to `Uri` that another origin started. Answers true for the note that
    // finds the notes full: from then on every challenge is refused.
    bool Note(std::string_view Uri);
    // Whether a challenge to `Uri` must stay unanswered.
    bool Refuses(std::string_view Uri) const;
    bool Full() const { return FFull; }

  private:
    std::unordered_set<std::size_t> FHashes;
    bool FFull = false;
};

}  // namespace zelvanto::platform::webview
