// Errors of the OAuth2 client component.
#pragma once

#include "platform/Exception.h"

namespace zelvanto::platform::oauth2 {

class OAuth2Exception : public Exception {
  public:
    using Exception::Exception;
};

}  // namespace zelvanto::platform::oauth2
