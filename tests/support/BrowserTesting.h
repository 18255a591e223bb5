// What the embedded-browser tests share: waiting while the event loop runs, a TLS
// certificate for a service the browser must not trust, and the page texts they read.
#pragma once

#include <openssl/pem.h>

#include <QEventLoop>
#include <QTest>
#include <QWebEnginePage>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/oauth2/SelfSignedCertificate.h"

namespace zelvanto::testing {

// Runs the event loop until `done` holds or `timeoutMs` have passed; answers done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// The page's text as the user sees it, read through the page's own script.
inline std::string PageText(QWebEnginePage& page) {
    std::string text;
    bool read = false;
    page.runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                       [&](const QVariant& value) {
                           text = value.toString().toStdString();
                           read = true;
                       });
    WaitFor([&] { return read; }, 10000);
    return text;
}

// A self-signed certificate and its key written as PEM files into `folder`; answers the
// two paths (certificate, key).
inline std::pair<std::string, std::string> WriteSelfSignedCertificate(
    const std::filesystem::path& folder) {
    platform::oauth2::SelfSignedCertificate certificate("127.0.0.1");
    const std::string cert = (folder / "service.crt").string();
    const std::string key = (folder / "service.key").string();
    if (FILE* out = std::fopen(cert.c_str(), "w")) {
        PEM_write_X509(out, certificate.Certificate());
        std::fclose(out);
    }
    if (FILE* out = std::fopen(key.c_str(), "w")) {
        PEM_write_PrivateKey(out, certificate.PrivateKey(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
    }
    return {cert, key};
}

}  // namespace zelvanto::testing
