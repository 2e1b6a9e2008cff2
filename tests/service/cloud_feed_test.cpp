// The cloud feed client against a real HTTP server on 127.0.0.1, with the
// settings store in a private XDG folder and waits shortened by a time scale.
#include <gtest/gtest.h>

#include <climits>
#include <opencv2/imgcodecs.hpp>
#include <thread>

#include "service/cloud_feed.h"
#include "settings/app_settings.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::HttpServer;

// ---- parameter lookup -------------------------------------------------------

struct ParamCase {
    const char* text;
    const char* key;
    // An empty optional means the key was not found as a line key. An empty string means the key
    // was found but its value is empty.
    std::optional<std::string> expected;
};

// The cases show the lookup rules. A key counts only at the start of the text or right after a CR
// or LF, with '=' directly after it and exact case. The value runs to the next CR, LF or end of
// text, and its outer spaces and tabs are trimmed while inner ones are kept. The first matching
// line wins. A longer key ending in the same letters, such as "oldcloudimage", is not a match.
TEST(FindParameter, FollowsTheLookupRules) {
    const ParamCase cases[] = {
        {"cloudimage=http://a/b.jpg\r\ncloudpollinterval=600\r\n", "cloudimage", "http://a/b.jpg"},
        {"cloudimage=http://a/b.jpg\r\ncloudpollinterval=600\r\n", "cloudpollinterval", "600"},
        {"cloudimage=http://a/b.jpg   \r\n", "cloudimage", "http://a/b.jpg"},
        {"cloudimage= \t http://a/b.jpg\t \n", "cloudimage", "http://a/b.jpg"},
        {"a=1\rcloudimage=x\ry=2", "cloudimage", "x"},
        {"cloudimage=to the end", "cloudimage", "to the end"},
        {"cloudimage=\r\n", "cloudimage", ""},
        {"cloudimage=   \n", "cloudimage", ""},
        {"oldcloudimage=first\ncloudimage=second\n", "cloudimage", "second"},
        {"notcloudimage=http://evil/x.jpg\n", "cloudimage", std::nullopt},
        {"a=1 cloudimage=x\n", "cloudimage", std::nullopt},
        {"\ncloudimage=x", "cloudimage", "x"},
        {"cloudimage=one\ncloudimage=two\n", "cloudimage", "one"},
        {"CloudImage=x\n", "cloudimage", std::nullopt},
        {"cloudimage = x\n", "cloudimage", std::nullopt},
        {"cloudimage\nx=1\n", "cloudimage", std::nullopt},
        {"", "cloudimage", std::nullopt},
        {"cloudimage=a b\tc \n", "cloudimage", "a b\tc"},
    };
    // Streaming the input text into the failure message names the failing case.
    for (const auto& c : cases) EXPECT_EQ(FindParameter(c.text, c.key), c.expected) << c.text;
}

// The cases show the parse rules. Leading whitespace is skipped and an optional sign is read.
// Digits are read up to the first other character, so "1e3" gives 1. Input with no digits gives 0,
// and a value past 32 bits is held at INT32_MAX or INT32_MIN.
TEST(TextToLong, ActsLikeTheCLibrary) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"600", 600},
        {"  42abc", 42},
        {"\t\n\v\f\r 12", 12},
        {"-7", -7},
        {"+9", 9},
        {"abc", 0},
        {"", 0},
        {"1e3", 1},
        {"- 5", 0},
        {"--5", 0},
        {"007", 7},
        {"259200", 259200},
        {"99999999999999999999", INT32_MAX},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(TextToLong(text), value) << text;
        // Within 32 bits it agrees with strtol.
        long ref = std::strtol(text, nullptr, 10);
        // The strtol reference is compared only when it fits in 32 bits. For the twenty-digit
        // inputs, a 64-bit long saturates outside that range, so those cases rely on the expected
        // values alone.
        if (ref >= INT32_MIN && ref <= INT32_MAX) {
            EXPECT_EQ(TextToLong(text), ref) << text;
        }
    }
}

// A trailing slash on the host is not doubled, and an empty host gives an empty address rather
// than a bare path.
TEST(CloudParamsUrl, AppendsTheFixedPath) {
    EXPECT_EQ(CloudParamsUrl("http://feed.example:8080"), "http://feed.example:8080/ob/clouds/ob-params-v2.txt");
    EXPECT_EQ(CloudParamsUrl("https://feed.example/"), "https://feed.example/ob/clouds/ob-params-v2.txt");
    EXPECT_EQ(CloudParamsUrl(""), "");
}

// ---- passes against a live server ---------------------------------------------

std::string jpegBytes(int width, int height, int seed) {
    // The seed changes every pixel's colours, so images made with different seeds encode to
    // different bytes and file comparisons can tell them apart. The uchar casts wrap at 256.
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(x * 4 + seed), uchar(y * 8), uchar(seed * 3));
    std::vector<uchar> bytes;
    // The JPEG is encoded in memory, and those bytes become the body the test server sends.
    cv::imencode(".jpg", image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// This counts the entries in the folder and is used to show that a stopped pass leaves no
// temporary file behind.
int filesIn(const fs::path& folder) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// Each test gets its own XDG sandbox, log capture and local server. The saved settings point
// CloudFeedHost at that server, so a pass asks it for the parameter file.
class CloudFeedPass : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();  // the passes run on its loop
        dataFolder = sandbox.dataHome() / "Orbiscape";
        fs::create_directories(dataFolder);
        AppSettings settings;
        settings.CloudFeedHost = server.baseUrl();
        ASSERT_TRUE(settings.Save());
        config.dataFolder = dataFolder;
        config.waitStep = std::chrono::microseconds(50);  // 10 s -> 50 ms
        // A transfer that receives no data for one second fails, so each attempt in the stalled
        // case ends quickly.
        config.transfer.stallSeconds = 1;
        config.transfer.connectTimeoutSeconds = 5;
        config.transfer.totalTimeoutSeconds = 60;
    }

    // This serves the given text as the parameter file at the feed's fixed path.
    void serveParams(const std::string& text) { server.on(kCloudParamsPath, HttpResponse::ok(text)); }
    std::string imageUrl(const std::string& name = "/img/clouds.jpg") { return server.url(name); }
    fs::path cloudsFile() const { return dataFolder / "clouds.jpg"; }

    // The raw stored setting, as the next reader sees it before any clamp.
    std::optional<uint32_t> storedDword(const char* name) {
        // This reads the settings key file directly instead of going through AppSettings, so the
        // value is seen as written. A missing key gives nullopt, and std::stoul throws on text
        // that is not a number.
        const KeyFile file = KeyFileStore::settings().read();
        const std::string* text = file.value(kSettingsGroup, name);
        if (!text) return std::nullopt;
        return static_cast<uint32_t>(std::stoul(*text));
    }
    // Runs one pass on the calling thread with the fixture's config and stop flag.
    CloudFeedReport run() { return RunCloudFeedPass(config, stop); }

    test::XdgSandbox sandbox;
    test::LogCapture logs;
    HttpServer server;
    fs::path dataFolder;
    CloudFeedConfig config;
    // The flag is atomic because the stop tests set it from a second thread while the pass reads
    // it.
    std::atomic<bool> stop{false};
};

// Here the image line carries trailing spaces that must be trimmed. The interval 600 is below one
// hour, so it is raised to 3600.
TEST_F(CloudFeedPass, StoresTheImageRecordsTimeAndTheIntervalHeldToItsRange) {
    const std::string image = jpegBytes(64, 32, 1);
    server.on("/img/clouds.jpg", HttpResponse::ok(image));
    serveParams("# feed\r\ncloudimage=" + imageUrl() + "   \r\ncloudpollinterval=600\r\n");

    const uint64_t before = FileTimeNow();
    CloudFeedReport r = run();
    const uint64_t after = FileTimeNow();

    ASSERT_TRUE(r.imageStored) << r.reason;
    EXPECT_EQ(test::readFile(cloudsFile()), image);
    EXPECT_EQ(server.hits("/img/clouds.jpg"), 1);
    // No attempt failed, so no wait steps were spent.
    EXPECT_EQ(r.waitSteps, 0);
    // The download time is checked to fall between the clock readings taken before and after the
    // pass.
    const uint64_t when = StoredCloudDownload().fileTime;
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_EQ(StoredCloudDownload().address, imageUrl());
    EXPECT_EQ(storedDword("CloudUpdateFreqSec").value_or(3600), 3600u) << "stored as it is used";
    EXPECT_EQ(AppSettings().CloudUpdateFreqSec, 3600);
    // The feed saved the whole record without losing other fields.
    EXPECT_EQ(AppSettings().CloudFeedHost, server.baseUrl());
}

// The feed's interval is stored validated: held to one hour .. three days,
// and a value that makes no sense leaves the stored one.
TEST_F(CloudFeedPass, TheFeedsIntervalIsStoredValidated) {
    // Traced cases: "-5", "0", "abc" and "" do not parse to a positive number, so they are
    // refused. The twenty-digit value saturates to INT32_MAX and is then held to 259200. "1" is
    // raised to 3600. "10800 seconds" stops at the space and gives 10800.
    const struct {
        std::string value;
        std::optional<uint32_t> stored;  // nothing: the previous 7200 stays
    } cases[] = {
        {"-5", std::nullopt},
        {"0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999", 259200},
        {"259201", 259200},
        {"1", 3600},
        {"+9000", 9000},
        {"10800 seconds", 10800},
        {std::string(60000, '7'), 259200},
    };
    for (const auto& c : cases) {
        AppSettings settings;
        // Each case saves 7200 first, so a refused value can be seen leaving it in place.
        settings.CloudUpdateFreqSec = 7200;
        ASSERT_TRUE(settings.Save());
        serveParams("cloudpollinterval=" + c.value + "\n");
        // This capture is made per case, so the refusal line is counted for this pass only.
        test::LogCapture caseLog;
        const CloudFeedReport r = run();
        EXPECT_TRUE(r.parametersArrived);
        EXPECT_EQ(storedDword("CloudUpdateFreqSec"), c.stored.value_or(7200)) << c.value.substr(0, 40);
        // A refused interval is reported as 0.
        EXPECT_EQ(r.pollInterval, static_cast<int>(c.stored.value_or(0))) << c.value.substr(0, 40);
        EXPECT_EQ(caseLog.count("clouds: The poll interval '" + c.value +
                                "' is refused (a number of seconds above 0 is needed); the stored one stays"),
                  c.stored ? 0 : 1)
            << c.value.substr(0, 40);
    }
}

// A parameter file with only an interval stores that interval but starts no image transfer.
// CloudsLastUpdated and the old clouds file stay as they were.
TEST_F(CloudFeedPass, IntervalWithoutImageLineFetchesNothing) {
    AppSettings settings;
    settings.CloudsLastUpdated = 1234567;
    ASSERT_TRUE(settings.Save());
    test::writeFile(cloudsFile(), "previous");
    serveParams("cloudpollinterval=7200\n");

    CloudFeedReport r = run();
    EXPECT_TRUE(r.parametersArrived);
    EXPECT_FALSE(r.imageListed);
    EXPECT_EQ(r.imageAttempts, 0);
    EXPECT_EQ(storedDword("CloudUpdateFreqSec"), 7200u);
    EXPECT_EQ(AppSettings().CloudsLastUpdated, 1234567u);
    EXPECT_EQ(test::readFile(cloudsFile()), "previous");
}

// A 404 answer counts as a failed attempt. After each of the three attempts the pass waits 10, 20
// and then 30 s, and no download time is recorded.
TEST_F(CloudFeedPass, ImageNotFoundTriesThreeTimesAndKeepsThePreviousFile) {
    const std::string previous = jpegBytes(16, 8, 9);
    test::writeFile(cloudsFile(), previous);
    serveParams("cloudimage=" + imageUrl("/gone.jpg") + "\n");
    server.on("/gone.jpg", HttpResponse::withStatus(404));

    CloudFeedReport r = run();
    EXPECT_FALSE(r.imageStored);
    EXPECT_EQ(r.imageAttempts, 3);
    EXPECT_EQ(server.hits("/gone.jpg"), 3);
    // The waits total 60 s, counted in 100 ms steps: (10 + 20 + 30) × 10 = 600.
    EXPECT_EQ(r.waitSteps, (10 + 20 + 30) * 10);  // 100 ms steps
    for (int s : {10, 20, 30})
        EXPECT_NE(logs.find("clouds: Image attempt " + std::to_string(s / 10) + " of 3 failed, waiting " +
                            std::to_string(s) + " s"),
                  -1);
    EXPECT_EQ(test::readFile(cloudsFile()), previous);
    EXPECT_FALSE(StoredCloudDownload().fileTime);
    EXPECT_EQ(storedDword("CloudUpdateFreqSec").value_or(3600), 3600u);  // missing interval means 3600
}

// Every connection to the refusing port fails. The logs show a wait after each of the six
// attempts, including the last, lasting n × 10 s for attempt n.
TEST(CloudFeedUnreachable, SixAttemptsThenGivesUp) {
    test::qtApp();
    test::XdgSandbox sandbox;
    test::LogCapture logs;
    test::RefusingPort refused;
    AppSettings settings;
    settings.CloudFeedHost = refused.baseUrl();
    ASSERT_TRUE(settings.Save());
    CloudFeedConfig config;
    config.dataFolder = sandbox.dataHome();
    config.waitStep = std::chrono::microseconds(50);
    std::atomic<bool> stop{false};

    CloudFeedReport r = RunCloudFeedPass(config, stop);
    EXPECT_FALSE(r.parametersArrived);
    EXPECT_EQ(r.parameterAttempts, 6);
    // The six waits add up to 10 + 20 + 30 + 40 + 50 + 60 = 210 s, which is 2100 steps of 100 ms.
    EXPECT_EQ(r.waitSteps, 2100);  // 10 + 20 + ... + 60 s = 210 s in 100 ms steps
    for (int n = 1; n <= 6; ++n)
        EXPECT_NE(logs.find("clouds: Parameter file attempt " + std::to_string(n) + " of 6 failed, waiting " +
                            std::to_string(n * 10) + " s"),
                  -1);
    // Nothing is recorded when the parameter file never arrived.
    EXPECT_FALSE(std::filesystem::exists(KeyFileStore::stateFile()));
    // With nothing stored, the interval reads as its default of 3600.
    EXPECT_EQ(AppSettings().CloudUpdateFreqSec, 3600);
}

// In a fresh sandbox with an empty CloudImageUrl and no feed host, the pass makes no request at
// all and logs the missing source exactly once.
TEST(CloudFeedNoAddress, DoesNothing) {
    test::qtApp();
    test::XdgSandbox sandbox;
    test::LogCapture logs;
    AppSettings settings;
    settings.CloudImageUrl = "";
    ASSERT_TRUE(settings.Save());
    CloudFeedConfig config;
    config.dataFolder = sandbox.dataHome();
    std::atomic<bool> stop{false};
    CloudFeedReport r = RunCloudFeedPass(config, stop);
    EXPECT_EQ(r.parameterAttempts, 0);
    EXPECT_FALSE(r.imageStored);
    EXPECT_EQ(r.imageAttempts, 0);
    EXPECT_EQ(logs.count("clouds: no cloud source is set (CloudImageUrl or CloudFeedHost)"), 1);
}

// Hostile images: each attempt fails, the good file stays.
struct BadImage {
    // This name becomes the instance's test name through the lambda given to
    // INSTANTIATE_TEST_SUITE_P.
    const char* name;
    HttpResponse response;
};

class CloudFeedBadImage : public CloudFeedPass, public ::testing::WithParamInterface<BadImage> {};

// Every hostile response fails all three image attempts. The good file is left unchanged and stays
// the only file in the folder. The interval from the parameter file is still stored, because it
// does not depend on the image.
TEST_P(CloudFeedBadImage, NeverReplacesAGoodImage) {
    const std::string good = jpegBytes(32, 16, 5);
    test::writeFile(cloudsFile(), good);
    serveParams("cloudimage=" + imageUrl() + "\ncloudpollinterval=7200\n");
    server.on("/img/clouds.jpg", GetParam().response);

    CloudFeedReport r = run();
    EXPECT_FALSE(r.imageStored);
    EXPECT_EQ(r.imageAttempts, 3);
    EXPECT_EQ(test::readFile(cloudsFile()), good);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dataFolder)) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_FALSE(StoredCloudDownload().fileTime);
    EXPECT_EQ(storedDword("CloudUpdateFreqSec"), 7200u);
}

// The response announces the full length but sends only half the bytes, so the body ends short of
// its announced size.
HttpResponse truncatedJpeg() {
    std::string bytes = jpegBytes(64, 32, 2);
    HttpResponse r = HttpResponse::ok(bytes.substr(0, bytes.size() / 2));
    r.announcedLength = bytes.size();
    return r;
}
HttpResponse endless() {
    HttpResponse r = HttpResponse::ok(jpegBytes(8, 8, 3));
    r.streamedLength = 100ull << 20;  // beyond the 64 MiB cap
    r.noContentLength = true;
    return r;
}
// A single byte of content paired with a streamed length of five GiB.
HttpResponse gigabytesAnnounced() {
    HttpResponse r = HttpResponse::ok("x");
    r.streamedLength = 5ull << 30;
    return r;
}
// The body stops after 20 bytes, so the stall limit or the stop flag decides when the attempt
// ends.
HttpResponse stalled() {
    HttpResponse r = HttpResponse::ok(jpegBytes(64, 32, 4));
    r.stallAfterBytes = 20;
    return r;
}

// Each instance is named after its case, for example
// Hostile/CloudFeedBadImage.NeverReplacesAGoodImage/html.
INSTANTIATE_TEST_SUITE_P(
    Hostile, CloudFeedBadImage,
    ::testing::Values(BadImage{"empty", HttpResponse::ok("")},
                      BadImage{"html", HttpResponse::ok("<!DOCTYPE html><html><body>Moved</body></html>")},
                      BadImage{"truncated", truncatedJpeg()}, BadImage{"endless", endless()},
                      BadImage{"gigabytesAnnounced", gigabytesAnnounced()}, BadImage{"stalled", stalled()},
                      BadImage{"serverError", HttpResponse::withStatus(500, "oops")}),
    [](const auto& c) { return std::string(c.param.name); });

// Hostile parameter files.
TEST_F(CloudFeedPass, HugeParameterFileFailsEveryAttempt) {
    // The parameter file is streamed at 1 MiB and fails on each of the six attempts, so the image
    // address inside it is never requested.
    HttpResponse r = HttpResponse::ok("cloudimage=" + imageUrl() + "\n");
    r.streamedLength = 1ull << 20;
    server.on(kCloudParamsPath, r);
    CloudFeedReport report = run();
    EXPECT_FALSE(report.parametersArrived);
    EXPECT_EQ(report.parameterAttempts, 6);
    EXPECT_EQ(server.hits("/img/clouds.jpg"), 0);
}

// The junk bytes are (i × 37) & 0xff, with no line that starts with a key. The file still counts
// as arrived, no image is listed and the default interval applies.
TEST_F(CloudFeedPass, BinaryParameterFileWithoutKeysStoresTheDefaultInterval) {
    std::string junk(4000, '\0');
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = char((i * 37) & 0xff);
    serveParams(junk);
    CloudFeedReport r = run();
    EXPECT_TRUE(r.parametersArrived);
    EXPECT_FALSE(r.imageListed);
    EXPECT_EQ(storedDword("CloudUpdateFreqSec").value_or(3600), 3600u);
}

TEST_F(CloudFeedPass, ParameterFileWithoutLineEndsRunsToTheEnd) {
    // The value runs to the end of the text, so the address includes the junk.
    serveParams("cloudimage=" + imageUrl() + " cloudpollinterval=7200");
    server.on("/img/clouds.jpg", HttpResponse::ok(jpegBytes(8, 8, 1)));
    CloudFeedReport r = run();
    // The address includes the space and the text after it, and the image attempts with that
    // address fail all three times.
    EXPECT_EQ(r.imageAddress, imageUrl() + " cloudpollinterval=7200");
    EXPECT_FALSE(r.imageStored);
    EXPECT_EQ(r.imageAttempts, 3);
    // A key inside another line is no key: the interval is missing.
    EXPECT_EQ(storedDword("CloudUpdateFreqSec").value_or(3600), 3600u);
}

// Only the first of each key is used. The value 90000 lies inside 3600 .. 259200 and is stored
// unchanged, and the second image is never requested.
TEST_F(CloudFeedPass, RepeatedKeysUseTheFirst) {
    const std::string first = jpegBytes(16, 16, 7);
    server.on("/first.jpg", HttpResponse::ok(first));
    server.on("/second.jpg", HttpResponse::ok(jpegBytes(16, 16, 8)));
    serveParams("cloudimage=" + imageUrl("/first.jpg") +
                "\ncloudpollinterval=90000\ncloudimage=" + imageUrl("/second.jpg") + "\ncloudpollinterval=4000\n");
    CloudFeedReport r = run();
    ASSERT_TRUE(r.imageStored);
    EXPECT_EQ(test::readFile(cloudsFile()), first);
    EXPECT_EQ(server.hits("/second.jpg"), 0);
    EXPECT_EQ(storedDword("CloudUpdateFreqSec"), 90000u);
}

// ---- the stop flag --------------------------------------------------------------

TEST_F(CloudFeedPass, StopDuringAnImageTransferEndsThePassAndKeepsTheInterval) {
    test::writeFile(cloudsFile(), "previous");
    serveParams("cloudimage=" + imageUrl() + "\ncloudpollinterval=5000\n");
    HttpResponse r = stalled();
    server.on("/img/clouds.jpg", r);
    config.transfer.stallSeconds = 3600;  // only the stop flag ends this transfer
    // The helper thread waits for the first image request, then sets the flag while that transfer
    // is stalled.
    std::thread stopper([&] {
        while (server.hits("/img/clouds.jpg") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop = true;
    });
    CloudFeedReport report = run();
    // The thread is joined before checking, so the flag write is finished.
    stopper.join();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.imageAttempts, 1);
    EXPECT_EQ(report.waitSteps, 0);
    EXPECT_EQ(server.hits("/img/clouds.jpg"), 1);
    EXPECT_EQ(test::readFile(cloudsFile()), "previous");
    // The interval is stored before the image transfer starts, so stopping during the transfer
    // keeps it.
    EXPECT_EQ(storedDword("CloudUpdateFreqSec"), 5000u);
}

// Each answer is a 500, so the first attempt fails and a 10 s wait begins. That is 100 real steps
// of 100 ms, and the stop after about 250 ms ends it within a few steps.
TEST_F(CloudFeedPass, StopDuringAWaitStartsNoFurtherAttempt) {
    server.on(kCloudParamsPath, HttpResponse::withStatus(500));
    config.waitStep = std::chrono::milliseconds(100);  // real steps: only the stop can end them soon
    std::thread stopper([&] {
        while (server.hits(kCloudParamsPath) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        stop = true;
    });
    CloudFeedReport report = run();
    stopper.join();
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.parameterAttempts, 1);
    EXPECT_EQ(server.hits(kCloudParamsPath), 1);
    // Fewer than the 100 steps of a full wait passed, and no second request was made.
    EXPECT_LT(report.waitSteps, 100);
}

// ---- passes on the event loop -----------------------------------------------------

TEST_F(CloudFeedPass, OnePassAtATimeReportedFromTheLoop) {
    server.on("/img/clouds.jpg", HttpResponse::ok(jpegBytes(16, 16, 2)));
    serveParams("cloudimage=" + imageUrl() + "\n");
    std::vector<CloudFeedReport> ends;
    bool runningAtEnd = true;
    // The callback captures this pointer by reference, so it can be set after the feed exists and
    // be read when the end report arrives.
    CloudFeed* self = nullptr;
    CloudFeed feed(config, [&](const CloudFeedReport& r) {
        runningAtEnd = self->Running();
        ends.push_back(r);
    });
    self = &feed;
    ASSERT_TRUE(feed.Start());
    EXPECT_TRUE(ends.empty()) << "the end is reported from the loop, not from Start()";
    // While a pass is running, a second Start is refused.
    EXPECT_FALSE(feed.Start());
    ASSERT_TRUE(test::runEventsUntil([&] { return !ends.empty(); }));
    EXPECT_TRUE(ends[0].imageStored);
    // The callback saw Running() as false, so the feed had already marked the pass as over.
    EXPECT_FALSE(runningAtEnd) << "the pass must be over before the end report";
    // A second pass can start once the first has ended.
    ASSERT_TRUE(feed.Start());
    ASSERT_TRUE(test::runEventsUntil([&] { return ends.size() == 2; }));
    EXPECT_EQ(server.hits("/img/clouds.jpg"), 2);
}

// A stalled transfer and a long wait are both dropped by Stop() at once: no
// thread to join, no temporary file left.
TEST_F(CloudFeedPass, StopEndsAStalledTransferOrAWaitAtOnce) {
    for (const bool inWait : {false, true}) {
        SCOPED_TRACE(inWait ? "during a wait" : "during a transfer");
        server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + imageUrl() + "\n"));
        server.on("/img/clouds.jpg", inWait ? HttpResponse::withStatus(500) : stalled());
        config.transfer.stallSeconds = 3600;
        config.waitStep = std::chrono::seconds(1);  // a wait of 100 s
        // The hit count carries over from the earlier loop round, so only requests after this
        // point are counted.
        const int hitsBefore = server.hits("/img/clouds.jpg");
        std::vector<CloudFeedReport> ends;
        CloudFeed feed(config, [&](const CloudFeedReport& r) { ends.push_back(r); });
        ASSERT_TRUE(feed.Start());
        // Waits until the image has been requested. In wait mode it also waits until the first
        // failure's wait has been logged, so Stop lands inside the wait.
        ASSERT_TRUE(test::runEventsUntil([&] {
            return server.hits("/img/clouds.jpg") > hitsBefore &&
                   (!inWait || logs.find("clouds: Image attempt 1 of 3 failed, waiting 10 s") != -1);
        }));
        // The predicate never holds, so this just runs events for 50 ms to let the transfer or
        // wait get under way.
        test::runEventsUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_TRUE(feed.Running());
        // Stop acts at once: Running is false straight after it, and the end report, with reason
        // "stopped", has already been delivered.
        feed.Stop();
        EXPECT_FALSE(feed.Running());
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_TRUE(ends[0].stopped);
        EXPECT_EQ(ends[0].reason, "stopped");
        EXPECT_EQ(ends[0].imageAttempts, 1);
        // No earlier file was written in this test, so an empty folder shows the partial download
        // was removed.
        EXPECT_EQ(filesIn(dataFolder), 0) << "no temporary file is left";
        // Clearing the log keeps this round's lines from satisfying the next round's log search.
        test::clearCapturedLog();
    }
}

}  // namespace
}  // namespace orbiscape
