// What the embedded-browser tests share: waiting while the event loop runs (for a page's load
// too), a TLS certificate for a service the browser must not trust, the page texts they read,
// and host names that the engine takes to loopback services.
#pragma once

#include <openssl/pem.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/oauth2/SelfSignedCertificate.h"

namespace zelvanto::testing {

// The engine's flags that send a connection to each host name (as the engine writes it:
// ACE form, lower case) to its loopback address ("127.0.0.1:port"), so that a page can be
// addressed as a real service is, by a name on the default port, without privileges. The
// engine reads its flags once, when it first starts in a process: set them before.
inline std::string HostMappingFlags(const std::vector<std::pair<std::string, std::string>>& map) {
    std::string rules;
    for (const auto& [host, address] : map)
        rules += (rules.empty() ? "" : ", ") + ("MAP " + host + " " + address);
    return "\"--host-resolver-rules=" + rules + "\"";
}

// Runs the event loop until `done` holds or `timeoutMs` have passed; answers done().
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    return QTest::qWaitFor(done, timeoutMs);
}

// Runs `action` and waits for the end of the page load it starts in `page`; answers its success.
inline bool LoadIn(QWebEnginePage* page, const std::function<void()>& action) {
    bool done = false, ok = false;
    auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool success) {
        done = true;
        ok = success;
    });
    action();
    WaitFor([&] { return done; });
    QObject::disconnect(connection);
    return ok;
}

// As WaitFor, but the event loop waits for the next event instead of sleeping between its
// rounds: the engine hands the browser's request handler on this thread about one request a
// round, so a page that sends thousands of requests would crawl otherwise.
inline bool WaitPromptlyFor(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// The answer of a script run in a page, in a holder of its own: the engine may give it long
// after anyone waited for it, as when it destroys a page whose renderer died.
struct ScriptAnswer {
    QVariant Value;
    bool Given = false;
};

// Runs `script` in `page`; its answer comes to the holder.
inline std::shared_ptr<ScriptAnswer> RunScript(QWebEnginePage& page, const QString& script) {
    auto answer = std::make_shared<ScriptAnswer>();
    page.runJavaScript(script, [answer](const QVariant& value) {
        answer->Value = value;
        answer->Given = true;
    });
    return answer;
}

// The result of `script` run in the page (invalid when it gives none within `timeoutMs`).
inline QVariant Evaluate(QWebEnginePage& page, const QString& script, int timeoutMs = 10000) {
    const auto answer = RunScript(page, script);
    WaitFor([&] { return answer->Given; }, timeoutMs);
    return answer->Value;
}

// The page's text as the user sees it, read through the page's own script.
inline std::string PageText(QWebEnginePage& page) {
    return Evaluate(page, QStringLiteral("document.body ? document.body.innerText : ''"))
        .toString()
        .toStdString();
}

// The content security policy that the page's document has first in its head; empty when
// it has none there.
inline std::string ContentPolicyOf(QWebEnginePage& page) {
    return Evaluate(page,
                    QStringLiteral("(function () {"
                                   " var e = document.head && document.head.firstElementChild;"
                                   " return e && e.httpEquiv === 'Content-Security-Policy'"
                                   " ? e.content : ''; })()"))
        .toString()
        .toStdString();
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
