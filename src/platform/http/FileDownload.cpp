/*
 * Downloads a URL into a new hidden file beside the target and renames it over the target only
 * when the answer's status is 200. TPartialFile owns the file's path and, until the stream takes
 * it, its descriptor; its destructor deletes the file unless MoveTo succeeded, so any throw or
 * other status leaves the target untouched. The caller's callback sees the partial path before any
 * byte is fetched.
 */
#include "platform/http/FileDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <ostream>
#include <system_error>
#include <utility>

#include "platform/RandomName.h"

namespace zelvanto::platform::http {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// The new file beside the target: hidden and without the target's extension, so that an
// unfinished download never passes for the file it is meant to become.
class TPartialFile {
  public:
    explicit TPartialFile(const fs::path& target) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        // At most 16 random names are tried: O_EXCL makes an existing name fail with EEXIST, the
        // only error that leads to another try.
        for (int attempt = 0; attempt < 16 && FDescriptor < 0; ++attempt) {
            FPath = folder / ("." + target.filename().string() + "." + RandomFileName() + ".part");
            FDescriptor = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FDescriptor < 0 && errno != EEXIST) break;
        }
        if (FDescriptor < 0)
            throw EDownloadFileError("Cannot create a file in the folder " + Quoted(folder) + ": " +
                                     std::strerror(errno));
    }
    ~TPartialFile() {
        if (FDescriptor >= 0) ::close(FDescriptor);
        if (!FKept) {
            // Errors from removal are ignored so that the destructor never throws.
            std::error_code ignored;
            fs::remove(FPath, ignored);
        }
    }
    TPartialFile(const TPartialFile&) = delete;
    TPartialFile& operator=(const TPartialFile&) = delete;

    const fs::path& Path() const { return FPath; }
    // The descriptor, which the caller's stream now closes.
    int Release() { return std::exchange(FDescriptor, -1); }
    void MoveTo(const fs::path& target) {
        std::error_code error;
        // The partial file sits in the target's folder, so the rename stays within one file
        // system.
        fs::rename(FPath, target, error);
        if (error)
            throw EDownloadFileError("Cannot replace the file " + Quoted(target) + ": " +
                                     error.message());
        FKept = true;
    }

  private:
    fs::path FPath;
    int FDescriptor = -1;
    bool FKept = false;
};

}  // namespace

HttpResponse DownloadReplacing(HttpClient& client, const std::string& url, const fs::path& target,
                               const std::function<void(const fs::path&)>& partialMade) {
    TPartialFile partial(target);
    if (partialMade) partialMade(partial.Path());
    HttpResponse response;
    {
        // The buffer takes the descriptor, so the partial file no longer closes it; buffer.close()
        // does.
        __gnu_cxx::stdio_filebuf<char> buffer(partial.Release(), std::ios::out | std::ios::binary);
        std::ostream file(&buffer);
        response = client.Get(url, file);
        file.flush();
        // A failed write or close throws here, and the partial file's destructor then removes it.
        const bool written = static_cast<bool>(file);
        if (!buffer.close() || !written)
            throw EDownloadFileError("Cannot write the file " + Quoted(partial.Path()));
    }
    // Any other status, such as 404, discards the body written and still returns the response.
    if (response.StatusCode == 200) partial.MoveTo(target);
    return response;
}

}  // namespace zelvanto::platform::http
