// A job's reading of service answers on arbitrary bytes: the upload answer's job id, and a
// report's status, track, message text, warnings and errors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "jobs/JobReport.h"
#include "platform/Text.h"

using namespace zelvanto;
using zelvanto::fuzz::Check;
using zelvanto::fuzz::Escaped;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Check(platform::IsValidUtf8(ReadUploadJobId(bytes)), "a job id is well-formed UTF-8",
          Escaped(bytes));
    platform::xml::TXmlDocument report;
    report.Load(bytes);
    if (const auto status = report.SelectSingleNode("//status")) status.Text();
    report.SelectSingleNode("//zip");
    report.SelectSingleNode("//doc");
    try {
        const TReportMessages messages = ReadReportMessages(report, nullptr);
        Check(platform::IsValidUtf8(messages.Message), "the message is well-formed UTF-8",
              Escaped(bytes));
        for (const auto& list : {messages.Warnings, messages.Errors})
            for (const auto& record : list)
                Check(record->Message() == record->what(), "a record's text is its message",
                      Escaped(bytes));
    } catch (const platform::Exception&) {
        // a warning or error without "id": refused, as the job's run refuses it
    }
    return 0;
}
