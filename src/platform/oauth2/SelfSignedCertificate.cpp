/*
 * Makes at run time a self-signed X.509 v3 certificate with a fresh P-256 key for the login
 * listener's TLS, and hands it out in PEM form. It is valid from one minute back for 365 days and
 * names localhost plus the given host. Every OpenSSL step goes through Check, so any failure
 * raises OAuth2Exception naming the step.
 */
#include "platform/oauth2/SelfSignedCertificate.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include "platform/oauth2/OAuth2Exception.h"

namespace zelvanto::platform::oauth2 {

namespace {

void Check(bool ok, const char* what) {
    if (!ok)
        throw OAuth2Exception(
            std::string("Cannot make the TLS certificate of the login listener: ") + what);
}

bool IsIpAddress(const std::string& host) {
    unsigned char buffer[16];
    // The 16-byte buffer fits an IPv6 address; the result picks an IP: or a DNS: alternative name.
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

void AddExtension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Issuer and subject are both this certificate, as a self-signed one needs.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext keeps its own copy, so the local extension is freed whether or not adding
    // succeeded.
    X509_EXTENSION_free(ext);
    Check(added == 1, "extension");
}

void SetRandomSerial(X509* cert) {
    unsigned char bytes[16];
    Check(RAND_bytes(bytes, sizeof bytes) == 1, "serial number");
    // 128 random bits are read big-endian; clearing the top bit keeps the serial from being read
    // as negative.
    bytes[0] &= 0x7F;  // positive
    BIGNUM* bn = BN_bin2bn(bytes, sizeof bytes, nullptr);
    Check(bn != nullptr, "serial number");
    const bool ok = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
    BN_free(bn);
    Check(ok, "serial number");
}

}  // namespace

SelfSignedCertificate::SelfSignedCertificate(const std::string& host) {
    key_.reset(EVP_EC_gen("P-256"));
    Check(key_ != nullptr, "key");
    cert_.reset(X509_new());
    Check(cert_ != nullptr, "certificate");
    X509* cert = cert_.get();
    // The value 2 means X.509 v3, which the extensions below need.
    Check(X509_set_version(cert, 2) == 1, "version");
    SetRandomSerial(cert);
    // Starting a minute in the past lets a client whose clock is slightly behind still accept it;
    // the 365 days are 31,536,000 seconds.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert), -60) != nullptr, "validity");
    Check(X509_gmtime_adj(X509_getm_notAfter(cert), 365L * 24 * 3600) != nullptr, "validity");
    Check(X509_set_pubkey(cert, key_.get()) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(cert);
    const std::string commonName = host.empty() ? "localhost" : host;
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                                     -1, 0) == 1,
          "subject");
    Check(X509_set_issuer_name(cert, name) == 1, "issuer");
    std::string altNames = "DNS:localhost";
    if (!host.empty() && host != "localhost")
        altNames += (IsIpAddress(host) ? ",IP:" : ",DNS:") + host;
    AddExtension(cert, NID_subject_alt_name, altNames);
    AddExtension(cert, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert, NID_ext_key_usage, "serverAuth");
    // The certificate is signed with its own key, over SHA-256.
    Check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "signature");
}

std::string SelfSignedCertificate::CertificatePem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    Check(bio != nullptr && PEM_write_bio_X509(bio.get(), cert_.get()) == 1, "PEM form");
    char* data = nullptr;
    // The text belongs to the BIO, so it is copied into the string before the BIO is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace zelvanto::platform::oauth2
