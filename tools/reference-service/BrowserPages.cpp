/*
 * Builds in memory the HTML pages the embedded browsers load, from the request path, its query
 * values and the scenario. Get matches the help page, the challenge pages and the report pages
 * below download/dat/<job id>/work/app/doc/, and returns nothing for any other path. Challenges
 * keeps a per-page request count under FLock, the only state kept between requests.
 */
#include "BrowserPages.h"

namespace refservice {

namespace {

constexpr const char* Html = "text/html; charset=utf-8";
const std::string ReportRoot = "download/dat/";
const std::string ReportFolder = "/work/app/doc/";

Answer Page(const std::string& title, const std::string& body) {
    return Answer{200,
                  "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" +
                      EscapeXml(title) + "</title>" + "</head><body>" + body + "</body></html>\n",
                  Html};
}

// Every query value becomes a list item whose id is its name. Among repeated "key" values, the
// last in the multimap's order gives the heading.
Answer HelpPage(const std::multimap<std::string, std::string>& query) {
    std::string key, rows;
    for (const auto& [name, value] : query) {
        if (name == "key") key = value;
        rows += "<li id=\"" + EscapeXml(name) + "\">" + EscapeXml(value) + "</li>";
    }
    return Page("Help " + key, "<h1>Help " + EscapeXml(key) + "</h1><ul>" + rows + "</ul>");
}

Answer ReportIndex(const std::string& jobId, const Scenario& scenario) {
    std::string body =
        "<link rel=\"stylesheet\" href=\"style.css\">"
        "<h1>Report of " +
        EscapeXml(jobId) +
        "</h1>"
        "<iframe id=\"frame\" src=\"frame.html\"></iframe>"
        "<p><a id=\"service-link\" href=\"other.html\" target=\"_blank\">Other page</a></p>"
        "<p><a id=\"outside-link\" href=\"" +
        EscapeXml(scenario.ReportOutsideLink) + "\" target=\"_blank\">Outside</a></p>";
    // The image is fetched from the other origin at the same
    // download/dat/<job>/work/app/doc/logo.svg path that Get serves. The origin is joined without
    // a separator, so it needs its own trailing slash.
    if (!scenario.ReportOtherOrigin.empty())
        body += "<img id=\"other-origin\" src=\"" + EscapeXml(scenario.ReportOtherOrigin) +
                "download/dat/" + EscapeXml(jobId) + "/work/app/doc/logo.svg\">";
    return Page("Report " + jobId, body);
}

// The frame posts a web message a moment after it has loaded.
Answer ReportFrame() {
    return Page("Frame",
                "<p>Frame of the report</p><script>"
                "window.addEventListener('load', function () { setTimeout(function () {"
                " chrome.webview.postMessage({ kind: 'frame-ready' }); }, 300); });"
                "</script>");
}

}  // namespace

std::optional<Answer> BrowserPages::Get(const std::string& endpoint,
                                        const std::multimap<std::string, std::string>& query,
                                        const Scenario& scenario) {
    if (endpoint == "dashboard/wiki") return HelpPage(query);
    if (IsChallengePage(endpoint)) return Page("Challenge", "<h1>Let in</h1>");
    // For download/dat/job-1/work/app/doc/index.html, rest is job-1/work/app/doc/index.html, slash
    // is 5, jobId is job-1 and name is index.html. A name with further slashes matches no page.
    if (!endpoint.starts_with(ReportRoot)) return std::nullopt;
    const std::string rest = endpoint.substr(ReportRoot.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos || rest.compare(slash, ReportFolder.size(), ReportFolder) != 0)
        return std::nullopt;
    const std::string jobId = rest.substr(0, slash);
    const std::string name = rest.substr(slash + ReportFolder.size());
    if (name == "index.html") return ReportIndex(jobId, scenario);
    if (name == "frame.html") return ReportFrame();
    if (name == "other.html") return Page("Other page", "<h1>Another page of the service</h1>");
    if (name == "style.css") return Answer{200, "h1 { font-size: 18px; }\n", "text/css"};
    if (name == "logo.svg")
        return Answer{200, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>",
                      "image/svg+xml"};
    return std::nullopt;
}

bool BrowserPages::IsChallengePage(const std::string& endpoint) {
    return endpoint.starts_with("challenge/");
}

std::string BrowserPages::ContentTypeOf(const std::string& file) {
    static const std::map<std::string, std::string> types = {
        {".svg", "image/svg+xml"},   {".xhtml", "application/xhtml+xml"},
        {".xml", "application/xml"}, {".js", "text/javascript"},
        {".css", "text/css"},
    };
    // Only the last dot counts, so x.min.js gives .js. A name with no dot, or with an ending not
    // listed, is served as HTML.
    const auto dot = file.rfind('.');
    if (dot != std::string::npos)
        if (const auto found = types.find(file.substr(dot)); found != types.end())
            return found->second;
    return Html;
}

bool BrowserPages::Challenges(const std::string& endpoint) {
    if (!IsChallengePage(endpoint)) return false;
    std::lock_guard guard(FLock);
    // The post-increment compares the old count, so only the first request of each page since this
    // object was made answers true.
    return FChallengeRequests[endpoint]++ == 0;
}

}  // namespace refservice
