// A multipart form (RFC 7578) whose file parts are read from disk while the request is sent.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelvanto::platform::http {

class MultipartFormData {
  public:
    struct Part {
        std::string Name;
        std::string Value;           // a field's UTF-8 text
        std::filesystem::path File;  // a file part's file; empty for a field
        std::string ContentType;     // empty: none is sent
        bool IsFile() const { return !File.empty(); }
    };

    // A text field, sent as UTF-8 without a content type.
    void AddField(const std::string& name, const std::string& value);
    // A file part carrying the file's name without folder. The file is opened when the
    // request is sent; a missing or unreadable file then fails the request.
    void AddFile(const std::string& name, const std::filesystem::path& file,
                 const std::string& contentType);

    const std::vector<Part>& Parts() const { return FParts; }

  private:
    std::vector<Part> FParts;
};

}  // namespace zelvanto::platform::http
