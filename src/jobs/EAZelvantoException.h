// One warning or error of a job's report: the model construct it concerns and its texts.
// It derives from the exception base for its message text but is only kept, never raised.
#pragma once

#include <string>

#include "platform/Exception.h"
#include "platform/com/Unknown.h"
#include "platform/ea/Interfaces.h"

namespace zelvanto {

class EEAZelvantoException : public platform::Exception {
  public:
    EEAZelvantoException(platform::com::ComPtr<platform::ea::IDualRepository> Repository,
                         std::string ExceptionType, std::string Guid, std::string Step,
                         std::string Construct, std::string Message, std::string WikiId);

    const std::string& ExceptionType() const { return FExceptionType; }
    void SetExceptionType(std::string value) { FExceptionType = std::move(value); }
    const std::string& Guid() const { return FGuid; }
    void SetGuid(std::string value) { FGuid = std::move(value); }
    const std::string& Step() const { return FStep; }
    void SetStep(std::string value) { FStep = std::move(value); }
    const std::string& Construct() const { return FConstruct; }
    void SetConstruct(std::string value) { FConstruct = std::move(value); }
    const std::string& Message() const { return FMessage; }
    void SetMessage(std::string value) { FMessage = std::move(value); }
    const std::string& WikiId() const { return FWikiId; }
    void SetWikiId(std::string value) { FWikiId = std::move(value); }

  private:
    platform::com::ComPtr<platform::ea::IDualRepository> FRepository;
    std::string FExceptionType;
    std::string FGuid;
    std::string FStep;
    std::string FConstruct;
    std::string FMessage;
    std::string FWikiId;
};

}  // namespace zelvanto
