// The update notice shows what the feed says as plain text: markup in a
// hostile feed is shown as its characters, never rendered or made a link; a
// download address is shown only over https on the feed's own host.
#include <gtest/gtest.h>

#include <QLabel>

#include "service/update_notice.h"
#include "support/qt_app.h"

namespace orbiscape {
namespace {

using Outcome = UpdateCheckResult::Outcome;

struct FeedText {
    const char* name;
    Outcome outcome;
    std::string version, url, problem;
    QString shown;        // a piece of the text that must appear as it is
    QString hidden = {};  // a piece that must not appear
};

const std::string kFeed = "https://updates.example.org/appcast.xml";

void PrintTo(const FeedText& c, std::ostream* os) { *os << c.name; }

class UpdateNotice : public ::testing::TestWithParam<FeedText> {};

TEST_P(UpdateNotice, ShowsTheFeedsTextAsPlainText) {
    test::qtApp();
    const FeedText& c = GetParam();
    UpdateCheckResult result;
    result.outcome = c.outcome;
    result.release.version = c.version;
    result.release.url = c.url;
    result.problem = c.problem;

    const QString text = updateNoticeText(result, "1.0.0", kFeed);
    EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();
    if (!c.hidden.isEmpty()) {
        EXPECT_FALSE(text.contains(c.hidden)) << text.toStdString();
    }

    auto box = makeUpdateNotice(result, "1.0.0", kFeed);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    // The label Qt shows the text in: its own format, links off.
    const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
    EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

const QString kNotShown = "Its download address is not on the update feed's own host over https and is not shown.";

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateNotice,
    ::testing::Values(
        FeedText{"HeadingInTheVersion", Outcome::NewVersion, "<h1 style='color:red'>URGENT</h1>",
                 "https://updates.example.org/", "", "<h1 style='color:red'>URGENT</h1>"},
        FeedText{"LinkInTheAddress", Outcome::NewVersion, "2.0", "<a href='http://evil/'>update now</a>", "", kNotShown,
                 "evil"},
        FeedText{"EntityStaysAsWritten", Outcome::NewVersion, "2.0 &lt;b&gt;", "https://updates.example.org/", "",
                 "&lt;b&gt;"},
        FeedText{"MarkupInAProblem", Outcome::Failed, "", "", "<b>bad</b><img src=x>", "<b>bad</b><img src=x>"},
        FeedText{"HttpsOnTheFeedsHost", Outcome::NewVersion, "2.1", "https://UPDATES.example.org/orbiscape-2.1", "",
                 "Orbiscape 2.1 is available (you have 1.0.0).\nhttps://UPDATES.example.org/orbiscape-2.1"},
        FeedText{"AnotherHost", Outcome::NewVersion, "2.1", "https://evil.example.net/orbiscape-2.1", "",
                 "Orbiscape 2.1 is available (you have 1.0.0).\n" + kNotShown, "evil"},
        FeedText{"HostThatMerelyStartsLikeTheFeeds", Outcome::NewVersion, "2.1",
                 "https://updates.example.org.evil.net/x", "", kNotShown, "evil"},
        FeedText{"FeedsHostAsUserName", Outcome::NewVersion, "2.1", "https://updates.example.org@evil.net/x", "",
                 kNotShown, "evil"},
        FeedText{"PlainHttpOnTheFeedsHost", Outcome::NewVersion, "2.1", "http://updates.example.org/x", "", kNotShown,
                 "http://"},
        FeedText{"UpToDate", Outcome::UpToDate, "1.0.0", "", "", "Orbiscape 1.0.0 is the newest version."}),
    [](const ::testing::TestParamInfo<FeedText>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace orbiscape
