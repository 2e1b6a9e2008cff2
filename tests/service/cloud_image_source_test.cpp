// The direct cloud image (CloudImageUrl) against a real HTTP server on
// 127.0.0.1: conditional requests, the feed's precedence, and the acceptance
// rule that a downloaded image shares with the renderer.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <opencv2/imgcodecs.hpp>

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

// Encodes with OpenCV by file extension, passing any encoder flags through (the progressive JPEG
// below uses this). A failed encode fails the test but still returns whatever bytes were produced.
std::string encode(const cv::Mat& image, const std::string& ext, std::vector<int> params = {}) {
    std::vector<uchar> bytes;
    EXPECT_TRUE(cv::imencode(ext, image, bytes, params));
    return std::string(bytes.begin(), bytes.end());
}

// Single-channel noise, uniform from seed up to 255, so different seeds give different pictures
// and the JPEG has real content to compress.
cv::Mat cloudPicture(int width, int height, int seed) {
    cv::Mat grey(height, width, CV_8UC1);
    cv::randu(grey, cv::Scalar(seed), cv::Scalar(255));
    return grey;
}

// Three equal copies of the grey noise, giving a three-channel picture for formats written from
// colour data, such as the PPM case.
cv::Mat colourPicture(int width, int height, int seed) {
    cv::Mat grey = cloudPicture(width, height, seed), colour;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, colour);
    return colour;
}

std::string cloudJpeg(int width, int height, int seed) { return encode(cloudPicture(width, height, seed), ".jpg"); }

// Inode plus nanosecond modification time: equal stamps show the file was neither swapped for
// another inode nor written again.
struct FileStamp {
    ino_t inode = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const fs::path& file) {
    struct stat st {};
    // A file that cannot be stat'ed gives an all-zero stamp, so two missing files compare equal.
    if (::stat(file.c_str(), &st) != 0) return {};
    // For example, 3 s and 250 ns become 3000000250 ns.
    return {st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Each test gets its own XDG sandbox, a local HTTP server, captured logs, and settings whose
// direct cloud address points at /live/clouds.jpg on that server.
class CloudImageSource : public ::testing::Test {
protected:
    void SetUp() override {
        test::qtApp();  // the passes run on its loop
        dataFolder = sandbox.dataHome() / "Orbiscape";
        fs::create_directories(dataFolder);
        AppSettings settings;
        // Saved before any pass because RunCloudFeedPass receives only the config and the stop
        // flag, so the address has to reach it through the stored settings.
        settings.CloudImageUrl = server.url("/live/clouds.jpg");
        ASSERT_TRUE(settings.Save());
        config.dataFolder = dataFolder;
        // Short waits and a one-second stall limit keep the retries in the failure tests fast.
        config.waitStep = std::chrono::microseconds(50);
        config.transfer.stallSeconds = 1;
    }
    // The ETag and Last-Modified given here are the validators a later pass is expected to send
    // back as If-None-Match and If-Modified-Since.
    void serveImage(const std::string& bytes, const std::string& etag) {
        HttpResponse r = HttpResponse::ok(bytes);
        r.headers = {{"ETag", etag}, {"Last-Modified", "Wed, 16 Dec 2026 15:00:00 GMT"}};
        server.on("/live/clouds.jpg", r);
    }
    fs::path cloudsFile() const { return dataFolder / "clouds.jpg"; }
    // Runs one whole pass synchronously. The stop flag is never set, so the pass is never cut
    // short.
    CloudFeedReport run() { return RunCloudFeedPass(config, stop); }

    test::XdgSandbox sandbox;
    test::LogCapture logs;
    test::HttpServer server;
    fs::path dataFolder;
    CloudFeedConfig config;
    std::atomic<bool> stop{false};
};

TEST_F(CloudImageSource, AnUnchangedImageCostsNoDownloadAndCountsAsCurrent) {
    const std::string image = cloudJpeg(256, 128, 1);
    serveImage(image, "\"v1\"");

    CloudFeedReport first = run();
    ASSERT_TRUE(first.imageStored) << first.reason;
    EXPECT_EQ(test::readFile(cloudsFile()), image);
    // The first pass has no recorded download, so it must ask without validators.
    EXPECT_EQ(server.lastRequestHead("/live/clouds.jpg").find("If-None-Match"), std::string::npos);
    EXPECT_EQ(StoredCloudDownload().etag, "\"v1\"");
    EXPECT_EQ(StoredCloudDownload().address, server.url("/live/clouds.jpg"));

    // Make the recorded time old so that the 304 visibly renews it.
    ASSERT_TRUE(RecordCloudDownload(
        {FileTimeFromUnix(1000), server.url("/live/clouds.jpg"), "\"v1\"", "Wed, 16 Dec 2026 15:00:00 GMT"}));
    const FileStamp before = stampOf(cloudsFile());
    // Taken after the recorded time was set back to Unix time 1000, so a CloudsLastUpdated at or
    // after this value shows the 304 renewed it.
    const std::uint64_t start = FileTimeNow();
    CloudFeedReport second = run();
    EXPECT_TRUE(second.upToDate) << second.reason;
    EXPECT_FALSE(second.imageStored);
    EXPECT_TRUE(second.succeeded());
    EXPECT_EQ(server.notModifiedAnswers("/live/clouds.jpg"), 1);
    EXPECT_NE(server.lastRequestHead("/live/clouds.jpg").find("If-None-Match: \"v1\"\r\n"), std::string::npos);
    EXPECT_NE(server.lastRequestHead("/live/clouds.jpg").find("If-Modified-Since: Wed, 16 Dec 2026 15:00:00 GMT\r\n"),
              std::string::npos);
    // The 304 must not rewrite the stored image: its inode and modification time stay exactly as
    // before.
    EXPECT_EQ(stampOf(cloudsFile()), before);
    EXPECT_EQ(test::readFile(cloudsFile()), image);
    EXPECT_GE(AppSettings().CloudsLastUpdated, start);
    int files = 0;
    // Counts every entry in the data folder. Only clouds.jpg may remain after the pass.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dataFolder)) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    // A new picture on the server replaces the stored one.
    const std::string changed = cloudJpeg(256, 128, 2);
    // The server's ETag changes to "v2", so the pass that still sends "v1" receives the new body
    // instead of a 304.
    serveImage(changed, "\"v2\"");
    CloudFeedReport third = run();
    EXPECT_TRUE(third.imageStored) << third.reason;
    EXPECT_EQ(test::readFile(cloudsFile()), changed);
    EXPECT_EQ(StoredCloudDownload().etag, "\"v2\"");
}

TEST_F(CloudImageSource, WithoutAStoredImageTheRequestIsUnconditional) {
    serveImage(cloudJpeg(64, 32, 3), "\"v1\"");
    // Validators are recorded but no clouds.jpg exists, so sending them could earn a 304 with
    // nothing to keep.
    ASSERT_TRUE(RecordCloudDownload({FileTimeFromUnix(1000), server.url("/live/clouds.jpg"), "\"v1\"", ""}));
    CloudFeedReport r = run();  // no clouds.jpg yet: a 304 would leave none
    EXPECT_TRUE(r.imageStored) << r.reason;
    EXPECT_EQ(server.notModifiedAnswers("/live/clouds.jpg"), 0);
    EXPECT_TRUE(fs::exists(cloudsFile()));
}

// A stored image that no longer decodes (a disk error, a hand edit) is never
// confirmed as current by its validators: it is fetched whole, once.
TEST_F(CloudImageSource, ADamagedStoredImageIsFetchedAgain) {
    const std::string image = cloudJpeg(256, 128, 5);
    serveImage(image, "\"v1\"");
    ASSERT_TRUE(run().imageStored);
    // Three kinds of damage: the first half only, the same length of zero bytes, and a GIF
    // signature over the first six bytes. Each one must cost exactly one unconditional request and
    // restore the served bytes.
    for (const std::string& damage : {image.substr(0, image.size() / 2), std::string(image.size(), '\0'),
                                      std::string("GIF89a") + image.substr(6)}) {
        test::writeFile(cloudsFile(), damage);
        const int before = server.hits("/live/clouds.jpg");
        const CloudFeedReport r = run();
        EXPECT_TRUE(r.imageStored) << r.reason;
        EXPECT_EQ(server.hits("/live/clouds.jpg"), before + 1);
        EXPECT_EQ(server.lastRequestHead("/live/clouds.jpg").find("If-None-Match"), std::string::npos);
        EXPECT_EQ(test::readFile(cloudsFile()), image);
    }
    EXPECT_EQ(server.notModifiedAnswers("/live/clouds.jpg"), 0);
    const std::vector<std::string> lines = logs.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) {
                                // rfind at position 0 is a prefix test. One refusal line per
                                // damage gives the count of three.
                                return line.rfind("clouds: The stored " + cloudsFile().string() + " is refused (", 0) ==
                                       0;
                            }),
              3);
    // Sound again: the next pass asks with its validators.
    EXPECT_TRUE(run().upToDate);
}

// The feed host's parameter file names its own image address, and the direct address must then
// never be requested.
TEST_F(CloudImageSource, AFeedHostTakesPrecedence) {
    serveImage(cloudJpeg(64, 32, 4), "\"direct\"");
    const std::string feedImage = cloudJpeg(64, 32, 5);
    server.on("/feed/clouds.jpg", HttpResponse::ok(feedImage));
    // The parameters body is a line of the form cloudimage=<url>.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/feed/clouds.jpg") + "\n"));
    AppSettings settings;
    settings.CloudFeedHost = server.baseUrl();
    ASSERT_TRUE(settings.Save());

    CloudFeedReport r = run();
    EXPECT_TRUE(r.imageStored) << r.reason;
    EXPECT_EQ(test::readFile(cloudsFile()), feedImage);
    EXPECT_EQ(server.hits("/live/clouds.jpg"), 0);
}

TEST_F(CloudImageSource, AnErrorAnswerKeepsTheStoredImageAndSaysWhy) {
    const std::string previous = cloudJpeg(64, 32, 6);
    test::writeFile(cloudsFile(), previous);
    server.on("/live/clouds.jpg", HttpResponse::withStatus(500, "down"));
    CloudFeedReport r = run();
    EXPECT_FALSE(r.succeeded());
    // The pass makes three attempts against the failing server before giving up, and the stored
    // image is left untouched.
    EXPECT_EQ(r.imageAttempts, 3);
    EXPECT_EQ(r.reason, "the cloud image could not be fetched from " + server.url("/live/clouds.jpg") +
                            ": The requested URL returned error: 500");
    EXPECT_EQ(test::readFile(cloudsFile()), previous);
}

// Control bytes that a feed sends never reach a terminal or the log raw.
TEST_F(CloudImageSource, FeedTextIsLoggedWithControlBytesEscaped) {
    AppSettings settings;
    settings.CloudFeedHost = server.baseUrl();
    ASSERT_TRUE(settings.Save());
    // The image address carries ESC, BEL and DEL bytes, and port 1 makes the fetch fail so that
    // the address ends up in the reason and the logs.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=http://127.0.0.1:1/\x1b]0;owned\x07\x1b[2J\x7f.jpg\n"));
    config.foreground = true;
    CloudFeedReport r = run();
    EXPECT_FALSE(r.succeeded());
    std::vector<std::string> texts = logs.lines();
    texts.push_back(r.reason);
    for (const std::string& text : texts)
        for (unsigned char c : text) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << text;
    // Control bytes appear as \x followed by two upper-case hex digits, so 0x1b is written \x1B.
    EXPECT_NE(r.reason.find("\\x1B]0;owned\\x07\\x1B[2J\\x7F.jpg"), std::string::npos) << r.reason;
}

// ---- the acceptance rule --------------------------------------------------------

std::string goodJpeg() { return cloudJpeg(2048, 1024, 7); }

// Half of a valid 512x256 JPEG: the header is intact but the data stops early.
std::string cutJpeg() {
    const std::string whole = cloudJpeg(512, 256, 8);
    return whole.substr(0, whole.size() / 2);
}

// A progressive JPEG whose frame header claims 30000 x 30000.
std::string progressiveBomb() {
    // A progressive JPEG starts its frame with the SOF2 marker FF C2.
    std::string bytes = encode(cloudPicture(64, 64, 9), ".jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const std::size_t sof = bytes.find("\xFF\xC2");
    EXPECT_NE(sof, std::string::npos);
    // After the two marker bytes come a two-byte length and a one-byte precision, so the height
    // sits at sof+5 and the width at sof+7. 30000 is written as the bytes 117 and 48.
    for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width, big-endian
        bytes[at] = static_cast<char>(30000 >> 8);
        bytes[at + 1] = static_cast<char>(30000 & 0xFF);
    }
    return bytes;
}

// A grey PNG whose header claims 20000 x 20000 (its data stays small).
std::string greyPngBomb() {
    // After the 8-byte PNG signature come the IHDR length and type, so the width starts at byte 16
    // and the height at byte 20, each a big-endian 32-bit value. 20000 becomes the bytes 00 00 4E
    // 20.
    std::string bytes = encode(cloudPicture(64, 64, 10), ".png");
    for (std::size_t at : {std::size_t(16), std::size_t(20)}) {
        const std::uint32_t v = 20000;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

// The name becomes the test-name suffix, and why is the exact refusal text expected, empty for an
// accepted file.
struct AcceptanceCase {
    const char* name;
    std::string (*bytes)();
    bool accepted;
    const char* why;
};

long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Resets the peak so that the next reading shows only what follows.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// User plus system CPU time of the whole process, for example 1.2 s of user time and 0.3 s of
// system time give 1.5.
double cpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class CloudImageAcceptance : public ::testing::TestWithParam<AcceptanceCase> {};

TEST_P(CloudImageAcceptance, RefusesWhatTheRendererRefusesBeforeDecoding) {
    test::TempDir dir;
    const fs::path file = dir.path() / "download";
    test::writeFile(file, GetParam().bytes());
    // The peak is reset before the first reading, so the difference measures only the acceptance
    // check.
    resetPeakRss();
    const long before = peakRssKb();
    const double cpuBefore = cpuSeconds();
    std::string why;
    const bool accepted = IsAcceptableCloudImage(file, &why);
    const double cpu = cpuSeconds() - cpuBefore;
    const long grown = peakRssKb() - before;
    // Below, a refused file must add less than 100 MiB (100 * 1024 kB) of peak memory and use
    // under 1 s of CPU. A decoded 30000x30000 grey image alone would need about 900 MB.
    EXPECT_EQ(accepted, GetParam().accepted) << why;
    // Compared even for an accepted file, where the reason must stay empty.
    EXPECT_EQ(why, GetParam().why);
    if (!GetParam().accepted) {
        EXPECT_LT(grown, 100 * 1024) << "kB of peak memory for a refused file";
        EXPECT_LT(cpu, 1.0) << "s of CPU for a refused file";
    }
}

// The naming lambda turns each case into a test such as Files/CloudImageAcceptance.CutJpeg.
// 2048x1024 falls within the 16384x8192 limit.
INSTANTIATE_TEST_SUITE_P(
    Files, CloudImageAcceptance,
    ::testing::Values(AcceptanceCase{"GoodJpeg2048x1024", goodJpeg, true, ""},
                      AcceptanceCase{"CutJpeg", cutJpeg, false, "the image is cut short"},
                      AcceptanceCase{"Ppm", [] { return encode(colourPicture(64, 32, 11), ".ppm"); }, false,
                                     "not a JPEG, PNG or BMP image"},
                      AcceptanceCase{"Tiff", [] { return encode(cloudPicture(64, 32, 12), ".tiff"); }, false,
                                     "not a JPEG, PNG or BMP image"},
                      AcceptanceCase{"ProgressiveJpeg30000x30000", progressiveBomb, false,
                                     "the image declares 30000x30000 pixels (at most 16384x8192)"},
                      AcceptanceCase{"GreyPng20000x20000", greyPngBomb, false,
                                     "the image declares 20000x20000 pixels (at most 16384x8192)"}),
    [](const auto& c) { return std::string(c.param.name); });

// The same rule at work in a pass: a refused download leaves the stored image.
TEST_F(CloudImageSource, ARefusedDownloadKeepsTheStoredImage) {
    // The server answers 200 with the oversized progressive JPEG. The pass must refuse it, keep
    // the earlier file and put the refusal into its reason.
    const std::string previous = cloudJpeg(64, 32, 13);
    test::writeFile(cloudsFile(), previous);
    server.on("/live/clouds.jpg", HttpResponse::ok(progressiveBomb()));
    config.foreground = true;
    CloudFeedReport r = run();
    EXPECT_FALSE(r.succeeded());
    EXPECT_EQ(test::readFile(cloudsFile()), previous);
    // The reason is in the one line the user sees, not only in the log.
    EXPECT_NE(r.reason.find("the file was refused: the image declares 30000x30000 pixels (at most 16384x8192)"),
              std::string::npos)
        << r.reason;
}

}  // namespace
}  // namespace orbiscape
