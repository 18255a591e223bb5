// A certificate and key made at run time for the TLS redirect listener: the listener
// needs one, and nothing is shipped or stored on disk for it.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace zelvanto::platform::oauth2 {

struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct EvpPkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

class SelfSignedCertificate {
  public:
    // An EC P-256 key and a certificate for `host` (an IP address or a name), valid for
    // one year from now, with `host` and "localhost" as subject alternative names.
    explicit SelfSignedCertificate(const std::string& host);

    X509* Certificate() const { return cert_.get(); }
    EVP_PKEY* PrivateKey() const { return key_.get(); }
    // The certificate in PEM form (what a client may pin or trust).
    std::string CertificatePem() const;

  private:
    std::unique_ptr<EVP_PKEY, EvpPkeyDeleter> key_;
    std::unique_ptr<X509, X509Deleter> cert_;
};

}  // namespace zelvanto::platform::oauth2
