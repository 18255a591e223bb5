// Downloading an answer into a file so that a failed download loses nothing: the body goes
// to a new file beside the target, which takes the target's place only once the whole body of
// an answer with status 200 has arrived.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/Exception.h"
#include "platform/http/HttpClient.h"

namespace zelvanto::platform::http {

// The file beside the target could not be made, written or put in the target's place.
class EDownloadFileError : public platform::Exception {
  public:
    using Exception::Exception;
};

// GETs `url` with `client` into `target`. After status 200 and a complete body the new file
// replaces `target` (a file already there included). On any other status, a dropped transfer
// or an error the new file is removed and `target` keeps what it held. Answers the response
// (its Body empty); raises HttpException for a failed transfer and EDownloadFileError for a
// file that cannot be made, written or moved. `partialMade`, when given, is told the new
// file's path as soon as the file exists, before anything is fetched.
HttpResponse DownloadReplacing(
    HttpClient& client, const std::string& url, const std::filesystem::path& target,
    const std::function<void(const std::filesystem::path&)>& partialMade = {});

}  // namespace zelvanto::platform::http
