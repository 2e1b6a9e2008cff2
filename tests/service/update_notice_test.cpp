// The update notice shows what the feed says as plain text: markup in a
// hostile feed is shown as its characters, never rendered or made a link.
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
    QString shown;  // a piece of the text that must appear as it is
};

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

    const QString text = updateNoticeText(result, "1.0.0");
    EXPECT_TRUE(text.contains(c.shown)) << text.toStdString();

    auto box = makeUpdateNotice(result, "1.0.0");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), text);
    // The label Qt shows the text in: its own format, links off.
    const QLabel* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), text);
    EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateNotice,
    ::testing::Values(
        FeedText{"HeadingInTheVersion", Outcome::NewVersion, "<h1 style='color:red'>URGENT</h1>", "http://x/", "",
                 "<h1 style='color:red'>URGENT</h1>"},
        FeedText{"LinkInTheAddress", Outcome::NewVersion, "2.0", "<a href='http://evil/'>update now</a>", "",
                 "<a href='http://evil/'>update now</a>"},
        FeedText{"EntityStaysAsWritten", Outcome::NewVersion, "2.0 &lt;b&gt;", "http://x/", "", "&lt;b&gt;"},
        FeedText{"MarkupInAProblem", Outcome::Failed, "", "", "<b>bad</b><img src=x>", "<b>bad</b><img src=x>"},
        FeedText{"PlainNewVersion", Outcome::NewVersion, "2.1", "https://example.org/orbiscape", "",
                 "Orbiscape 2.1 is available (you have 1.0.0).\nhttps://example.org/orbiscape"},
        FeedText{"UpToDate", Outcome::UpToDate, "1.0.0", "", "", "Orbiscape 1.0.0 is the newest version."}),
    [](const ::testing::TestParamInfo<FeedText>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace orbiscape
