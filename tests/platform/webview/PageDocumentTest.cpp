// Which document the page shows, as the browser tells it from the navigations, the documents'
// word of their creation and of their policy, and their answers once the page stopped loading.
#include "platform/webview/PageDocument.h"

#include <gtest/gtest.h>

namespace zelvanto::platform::webview {
namespace {

const QUrl Page("http://service.test/pages/report.html");
const QUrl Download("http://service.test/pages/result.zip");
const QUrl Other("http://service.test/pages/other.svg");
const QString Origin = QStringLiteral("http://service.test");
const QString OtherSite = QStringLiteral("http://other.test");

// A page that shows an HTML document of the service, for which the policy is in force.
struct ShowingThePage : ::testing::Test {
    void SetUp() override {
        Document.NavigationBegins(Page);
        Shown = Document.Created(Page, Origin, true);
        Document.PolicyInForce(Shown);
        ASSERT_TRUE(Document.HoldsPolicy());
    }
    TPageDocument Document;
    QString Shown;
};

TEST(PageDocumentTest, ADocumentHoldsThePolicyOnlyOnceItSaysThePolicyIsInForce) {
    TPageDocument document;
    EXPECT_FALSE(document.HoldsPolicy()) << "nothing is shown yet";
    document.NavigationBegins(QUrl("http://service.test/go/report"));
    document.NavigationGoesTo(Page);  // a redirect hop
    EXPECT_FALSE(document.HoldsPolicy());
    const QString identity = document.Created(QUrl(Page.toString() + "#results"), Origin, true);
    EXPECT_FALSE(identity.isEmpty());
    EXPECT_FALSE(document.HoldsPolicy()) << "its head, and the policy in it, come later";
    document.PolicyInForce(QStringLiteral("another document's"));
    EXPECT_FALSE(document.HoldsPolicy());
    document.PolicyInForce(identity);
    EXPECT_TRUE(document.HoldsPolicy());
    // An XML document of the navigation holds nothing, whatever it says.
    document.NavigationBegins(Other);
    document.PolicyInForce(document.Created(Other, Origin, false));
    EXPECT_FALSE(document.HoldsPolicy());
}

// The engine shows the document no user information of the address it was navigated to.
TEST(PageDocumentTest, AnAddressWithUserInformationIsTheDocumentsAddress) {
    TPageDocument document;
    document.NavigationBegins(QUrl("http://user:secret@service.test/pages/report.html#top"));
    EXPECT_TRUE(document.NavigatesTo(Page));
    document.PolicyInForce(document.Created(Page, Origin, true));
    EXPECT_TRUE(document.HoldsPolicy());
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
        Shown = Document.Created(Page, Origin, true);
        Document.PolicyInForce(Shown);
        Document.NavigationBegins(Other);
        const auto navigation = Document.LoadingStopped(Other);
        ASSERT_TRUE(navigation);
        Document.Identified(*navigation, answer);
        EXPECT_FALSE(Document.HoldsPolicy());
        Document.Identified(*navigation, Shown);  // a second answer changes nothing
        Document.PolicyInForce(Shown);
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
    const QString late = Document.Created(Page, Origin, true);
    Document.PolicyInForce(late);
    EXPECT_FALSE(Document.HoldsPolicy());
    const auto navigation = Document.LoadingStopped(Other);
    ASSERT_TRUE(navigation);
    Document.Identified(*navigation, late);
    EXPECT_TRUE(Document.HoldsPolicy());
}

TEST_F(ShowingThePage, LoadingThatStopsWithNoNavigationUnderWayAsksNothing) {
    EXPECT_FALSE(Document.LoadingStopped(Page));
    Document.NavigationGoesTo(Download);  // the engine's load start of a navigation not asked
    EXPECT_FALSE(Document.HoldsPolicy());
    EXPECT_TRUE(Document.LoadingStopped(Download));
}

// A request that comes before the browser knows that the policy is in force is asked for again
// only where the policy would hold for it in any document that may have sent it.
struct AskingAgainCase {
    const char* Name;
    // What the page shows before: nothing yet, the service's HTML document with its policy in
    // force, another site's page, or the service's XML document.
    enum { Nothing, PolicyInForce, OtherSite, ServiceXml } Before;
    bool Navigating;  // a navigation is under way; else the document shown is the service's
                      // HTML document, its policy not yet in force
    bool AskedAgain;
};

void PrintTo(const AskingAgainCase& value, std::ostream* out) {
    *out << value.Name;
}

class AskingAgainTest : public ::testing::TestWithParam<AskingAgainCase> {};

TEST_P(AskingAgainTest, OnlyWhereEitherDocumentWouldHoldThePolicyForTheRequest) {
    const AskingAgainCase& c = GetParam();
    TPageDocument document;
    if (c.Before != AskingAgainCase::Nothing) {
        document.NavigationBegins(Page);
        const bool html = c.Before != AskingAgainCase::ServiceXml;
        const QString shown =
            document.Created(Page, c.Before == AskingAgainCase::OtherSite ? OtherSite : Origin,
                             html && c.Before != AskingAgainCase::OtherSite);
        document.PolicyInForce(shown);
    }
    if (c.Navigating)
        document.NavigationBegins(Other);
    else
        document.Created(Page, Origin, true);
    EXPECT_EQ(document.MayAskAgain(Origin), c.AskedAgain);
    EXPECT_FALSE(document.HoldsPolicy());
}

INSTANTIATE_TEST_SUITE_P(
    Documents, AskingAgainTest,
    ::testing::Values(
        AskingAgainCase{"NavigationFromNothing", AskingAgainCase::Nothing, true, true},
        AskingAgainCase{"NavigationFromThePolicy", AskingAgainCase::PolicyInForce, true, true},
        AskingAgainCase{"NavigationFromAnotherSite", AskingAgainCase::OtherSite, true, true},
        AskingAgainCase{"NavigationFromTheServicesXml", AskingAgainCase::ServiceXml, true, false},
        AskingAgainCase{"HeadToCome", AskingAgainCase::PolicyInForce, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ShowingThePage, ADocumentThatReplacedThePageWithoutSayingSoIsAskedNothingAgainFor) {
    Document.NavigationBegins(Other);
    const auto navigation = Document.LoadingStopped(Other);
    ASSERT_TRUE(navigation);
    Document.Identified(*navigation, QString());
    Document.NavigationBegins(Page);
    EXPECT_FALSE(Document.MayAskAgain(Origin)) << "a document of the service without the policy";
}

}  // namespace
}  // namespace zelvanto::platform::webview
