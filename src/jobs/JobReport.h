// What a job reads from the service's answer documents: the job id of an upload answer, and
// a report's message text with its warnings and errors.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/EAZelvantoException.h"
#include "platform/xml/XmlDocument.h"

namespace zelvanto {

using TMessageList = std::vector<std::shared_ptr<const EEAZelvantoException>>;

// The text of the first "jobid" element of the answer's raw bytes; empty when there is none
// or the answer does not parse.
std::string ReadUploadJobId(std::string_view answer);

struct TReportMessages {
    std::string Message;
    TMessageList Warnings;
    TMessageList Errors;
};

// The message text: the first "message" element's, else the first "track" element's, else
// empty; warnings and errors only when there is a message element. Raises
// platform::Exception for a warning or error element without "id".
TReportMessages ReadReportMessages(
    const platform::xml::TXmlDocument& XmlReport,
    const platform::com::ComPtr<platform::ea::IDualRepository>& Repository);

// One message record from one warning or error element; raises without "id".
std::shared_ptr<const EEAZelvantoException> CreateZelvantoException(
    const platform::xml::TXmlNode& ExceptionNode,
    const platform::com::ComPtr<platform::ea::IDualRepository>& Repository);

}  // namespace zelvanto
