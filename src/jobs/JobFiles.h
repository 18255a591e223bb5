// The files a job prepares before its upload: safe file names, the temporary
// job folder and the properties file's content.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Exception.h"

namespace zelvanto {

// A job file or folder that cannot be made safely.
class EJobFileError : public platform::Exception {
  public:
    using Exception::Exception;
};

// Every character that may not stand in a Windows file name (codes 0 to 31, '"', '*', '/',
// ':', '<', '>', '?', '\\', '|') replaced by "-"; everything else kept.
std::string SanitizeFileName(std::string_view UnsafeName);

// The temporary job folder "EAZelvanto" in the user's temporary directory: created with mode
// 0700 when missing, narrowed to 0700 when wider; raises when it is not a folder of this user
// (a link, a file, another owner's folder).
std::filesystem::path JobTempFolder();

// A text file's content as UTF-8: decoded by its byte-order mark (UTF-8, UTF-16 LE or BE);
// without one, bytes that are well-formed UTF-8 stay as they are (editors and the job itself
// write UTF-8 without a mark) and other bytes are read as Windows-1252.
std::string DecodeTextFile(std::string_view bytes);

// The job's properties: `defaultContent` (the default properties file's text, or empty), then
// "application = " + the package name, and "owner = " / "project = " from the name's first two
// ":"-separated parts, trimmed, each only when not empty; CR LF between the parts.
std::string PropertiesFileContent(std::string_view defaultContent, std::string_view packageName);

// Writes the properties for the package into a new uniquely named file in the temporary
// directory (UTF-8, no byte-order mark) and answers its path. The default properties file is
// read when `defaultPropertiesFile` names an existing file.
std::filesystem::path WritePropertiesFile(const std::string& defaultPropertiesFile,
                                          std::string_view packageName);

}  // namespace zelvanto
