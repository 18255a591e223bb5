#include "platform/http/MultipartFormData.h"

namespace zelvanto::platform::http {

void MultipartFormData::AddField(const std::string& name, const std::string& value) {
    FParts.push_back(Part{name, value, {}, {}});
}

void MultipartFormData::AddFile(const std::string& name, const std::filesystem::path& file,
                                const std::string& contentType) {
    FParts.push_back(Part{name, {}, file, contentType});
}

}  // namespace zelvanto::platform::http
