// The pages the embedded browsers show: the help page of a message, a job's report pages
// (with a frame that posts a web message, links that ask for new windows, a style sheet and
// an image of another origin when the scenario names one) and a page that asks for Basic
// credentials before it serves.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Answer.h"
#include "Scenario.h"

namespace refservice {

class BrowserPages {
  public:
    // The page for a GET of `endpoint` (the path below the post-fix, or below the root when
    // it lies outside the post-fix), with the request's query values; nothing when the path is
    // none of these pages. A job's report pages are served at both places: the job opens
    // them below the root, the job list below the post-fix.
    std::optional<Answer> Get(const std::string& endpoint,
                              const std::multimap<std::string, std::string>& query,
                              const Scenario& scenario);
    // Whether this request of a challenge page is to be refused with a Basic challenge: the
    // first request of each such page is, whatever it carries.
    bool Challenges(const std::string& endpoint);
    // Whether `endpoint` is a challenge page ("challenge/..."); its refusals keep the delay
    // of the endpoint's fault, so that a challenge can come late.
    static bool IsChallengePage(const std::string& endpoint);
    // The content type of a scenario's page by its name's ending: ".svg", ".xhtml", ".xml",
    // ".js" and ".css" as the engine reads them, any other as HTML.
    static std::string ContentTypeOf(const std::string& file);

  private:
    std::mutex FLock;
    std::map<std::string, int> FChallengeRequests;
};

}  // namespace refservice
