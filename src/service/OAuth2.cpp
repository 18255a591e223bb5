#include "service/OAuth2.h"

#include "platform/Exception.h"

namespace zelvanto {

std::unique_ptr<TOAuth2Authentication> OAuth2Authentication;

std::string TOAuth2Authentication::GetAccessToken(TSettings&) {
    throw platform::Exception("OAuth2 login is not available");
}

}  // namespace zelvanto
