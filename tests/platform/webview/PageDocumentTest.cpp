// Which document the page shows, as the browser tells it from the navigations, the documents'
// word of their creation and their answers once the page stopped loading.
#include "platform/webview/PageDocument.h"

#include <gtest/gtest.h>

namespace zelvanto::platform::webview {
namespace {

const QUrl Page("http://service.test/pages/report.html");
const QUrl Download("http://service.test/pages/result.zip");
const QUrl Other("http://service.test/pages/other.svg");

// A page that shows an HTML document of the service, which holds the policy.
struct ShowingThePage : ::testing::Test {
    void SetUp() override {
        Document.NavigationBegins(Page);
        Shown = Document.Created(Page, true);
        ASSERT_TRUE(Document.HoldsPolicy());
    }
    TPageDocument Document;
    QString Shown;
};

TEST(PageDocumentTest, ADocumentHoldsThePolicyOnlyOnceItSaysItWasCreated) {
    TPageDocument document;
    EXPECT_FALSE(document.HoldsPolicy()) << "nothing is shown yet";
    document.NavigationBegins(QUrl("http://service.test/go/report"));
    document.NavigationGoesTo(Page);  // a redirect hop
    EXPECT_FALSE(document.HoldsPolicy());
    const QString identity = document.Created(QUrl(Page.toString() + "#results"), true);
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_TRUE(document.HoldsPolicy());
    // An XML document of the navigation holds nothing.
    document.NavigationBegins(Other);
    document.Created(Other, false);
    EXPECT_FALSE(document.HoldsPolicy());
}

TEST_F(ShowingThePage, ANavigationThatLeavesTheDocumentGivesItBackOnceTheDocumentAnswers) {
    Document.NavigationBegins(Download);
    EXPECT_FALSE(Document.HoldsPolicy()) << "the download might have replaced the page";
    EXPECT_FALSE(Document.LoadingStopped(Page)) << "not where that navigation went";
    const auto navigation = Document.LoadingStopped(Download);
    ASSERT_TRUE(navigation);
    EXPECT_FALSE(Document.HoldsPolicy()) << "until the document has answered";
    Document.Identified(*navigation, Shown);
    EXPECT_TRUE(Document.HoldsPolicy());
}

// The document that answers once the navigation has ended is not the one shown before, or has
// no identity at all (an XML document stopped before its parser was done, a sandboxed one).
TEST_F(ShowingThePage, ADocumentThatReplacedThePageWithoutSayingSoHoldsNothing) {
    for (const QString& answer : {QString(), QStringLiteral("another document")}) {
        SCOPED_TRACE(answer.toStdString());
        Shown = Document.Created(Page, true);
        Document.NavigationBegins(Other);
        const auto navigation = Document.LoadingStopped(Other);
        ASSERT_TRUE(navigation);
        Document.Identified(*navigation, answer);
        EXPECT_FALSE(Document.HoldsPolicy());
        Document.Identified(*navigation, Shown);  // a second answer changes nothing
        EXPECT_FALSE(Document.HoldsPolicy());
    }
}

TEST_F(ShowingThePage, AnAnswerToAQuestionAskedBeforeANewerNavigationCountsForNothing) {
    Document.NavigationBegins(Download);
    const auto navigation = Document.LoadingStopped(Download);
    ASSERT_TRUE(navigation);
    Document.NavigationBegins(Other);
    Document.Identified(*navigation, Shown);
    EXPECT_FALSE(Document.HoldsPolicy());
    EXPECT_TRUE(Document.LoadingStopped(Other));
}

// A document whose parser began only after the next navigation had begun (its answer came
// slowly) is shown for now, but the navigation under way may still replace it.
TEST_F(ShowingThePage, ALateDocumentOfAnEarlierNavigationLeavesTheNavigationUnderWay) {
    Document.NavigationBegins(Other);
    const QString late = Document.Created(Page, true);
    EXPECT_FALSE(Document.HoldsPolicy());
    const auto navigation = Document.LoadingStopped(Other);
    ASSERT_TRUE(navigation);
    Document.Identified(*navigation, late);
    EXPECT_TRUE(Document.HoldsPolicy());
}

TEST_F(ShowingThePage, LoadingThatStopsWithNoNavigationUnderWayAsksNothing) {
    EXPECT_FALSE(Document.LoadingStopped(Page));
    Document.NavigationGoesTo(Download);  // a request of a navigation not seen beginning
    EXPECT_FALSE(Document.HoldsPolicy());
    EXPECT_TRUE(Document.LoadingStopped(Download));
}

}  // namespace
}  // namespace zelvanto::platform::webview
