/*
 * Pulls results out of the service's XML answers: the job id of an upload answer from its raw
 * text, and from a loaded report the message text plus one record per warning or error element,
 * each built by CreateZelvantoException with the repository passed along.
 */
#include "jobs/JobReport.h"

namespace zelvanto {

namespace xml = platform::xml;

std::string ReadUploadJobId(std::string_view answer) {
    xml::TXmlDocument document;
    document.Load(answer);
    const xml::TXmlNode jobId = document.SelectSingleNode("//jobid");
    return jobId ? jobId.Text() : std::string();
}

TReportMessages ReadReportMessages(
    const xml::TXmlDocument& XmlReport,
    const platform::com::ComPtr<platform::ea::IDualRepository>& Repository) {
    TReportMessages messages;
    const xml::TXmlNode message = XmlReport.SelectSingleNode("//message");
    // Without a message element the track text is used, and warnings and errors are not read even
    // when present.
    if (!message) {
        const xml::TXmlNode track = XmlReport.SelectSingleNode("//track");
        if (track) messages.Message = track.Text();
        return messages;
    }
    messages.Message = message.Text();
    // Warnings and errors each keep document order; one element without an id raises, and nothing
    // is returned.
    for (const xml::TXmlNode& node : XmlReport.SelectNodes("//warning"))
        messages.Warnings.push_back(CreateZelvantoException(node, Repository));
    for (const xml::TXmlNode& node : XmlReport.SelectNodes("//error"))
        messages.Errors.push_back(CreateZelvantoException(node, Repository));
    return messages;
}

std::shared_ptr<const EEAZelvantoException> CreateZelvantoException(
    const xml::TXmlNode& ExceptionNode,
    const platform::com::ComPtr<platform::ea::IDualRepository>& Repository) {
    const xml::TXmlNode id = ExceptionNode.SelectSingleNode("@id");
    if (!id)
        throw platform::Exception("The report's " + ExceptionNode.Name() +
                                  " element has no \"id\" attribute");
    // Missing step, construct, text or wiki children give empty text; only the id is required.
    auto child = [&](const char* path) {
        const xml::TXmlNode node = ExceptionNode.SelectSingleNode(path);
        return node ? node.Text() : std::string();
    };
    return std::make_shared<const EEAZelvantoException>(Repository, ExceptionNode.Name(), id.Text(),
                                                        child("./step"), child("./construct"),
                                                        child("./text"), child("./wiki"));
}

}  // namespace zelvanto
