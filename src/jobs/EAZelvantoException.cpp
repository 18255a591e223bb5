#include "jobs/EAZelvantoException.h"

namespace zelvanto {

EEAZelvantoException::EEAZelvantoException(
    platform::com::ComPtr<platform::ea::IDualRepository> Repository, std::string ExceptionType,
    std::string Guid, std::string Step, std::string Construct, std::string Message,
    std::string WikiId)
    : platform::Exception(Message),
      FRepository(std::move(Repository)),
      FExceptionType(std::move(ExceptionType)),
      FGuid(std::move(Guid)),
      FStep(std::move(Step)),
      FConstruct(std::move(Construct)),
      FMessage(std::move(Message)),
      FWikiId(std::move(WikiId)) {}

}  // namespace zelvanto
