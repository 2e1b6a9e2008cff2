// `orbiscape clouds` as a user runs it, against a feed on 127.0.0.1.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "service/cloud_feed.h"
#include "settings/app_settings.h"
#include "support/bmp_reader.h"
#include "support/http_server.h"
#include "support/temp_env.h"

// Declared for posix_spawn below, which hands the test's own environment to the spawned program.
extern char** environ;

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;

// Builds a small valid JPEG in memory (a plain field with a white disc), so a test can compare the
// stored file byte for byte with what the server sent.
std::string jpegBytes(int width, int height) {
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(200, 120, 40));
    cv::circle(image, {width / 2, height / 2}, height / 3, cv::Scalar(255, 255, 255), -1);
    std::vector<uchar> bytes;
    cv::imencode(".jpg", image, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// Each test runs in a fresh sandbox with a local HTTP server; SetUp saves settings whose cloud
// feed host is that server, so later runs of the program read it.
class CloudsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings settings;
        settings.CloudFeedHost = server.baseUrl();
        ASSERT_TRUE(settings.Save());
    }
    test::RunResult clouds(std::vector<std::string> extra = {}) {
        std::vector<std::string> argv = {test::binPath("orbiscape"), "clouds"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // ORBISCAPE_TIME_SCALE=0.001 shrinks the program's waits, and 60 is the run's time limit
        // in seconds.
        return test::runProgram(argv, {"ORBISCAPE_TIME_SCALE=0.001"}, 60);
    }
    // Where the program keeps the downloaded image, under the sandbox's data home.
    fs::path cloudsFile() const { return sandbox.dataHome() / "Orbiscape" / "clouds.jpg"; }

    test::XdgSandbox sandbox;
    test::HttpServer server;
};

TEST_F(CloudsCommand, StoresTheImageAndRecordsTimeAndInterval) {
    const std::string image = jpegBytes(96, 48);
    server.on("/feed/clouds-2024.jpg", HttpResponse::ok(image));
    // The parameters answer carries trailing spaces and CRLF line ends; the test expects the
    // address trimmed and the interval of 10800 s stored.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/feed/clouds-2024.jpg") +
                                                 "  \r\ncloudpollinterval=10800\r\n"));
    // The recorded time must fall between the clocks read before and after the run, in the same
    // FileTimeNow units.
    const uint64_t before = FileTimeNow();
    test::RunResult r = clouds();
    const uint64_t after = FileTimeNow();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::readFile(cloudsFile()), image);
    AppSettings stored;
    EXPECT_GE(stored.CloudsLastUpdated, before);
    EXPECT_LE(stored.CloudsLastUpdated, after);
    EXPECT_EQ(stored.CloudUpdateFreqSec, 10800);
    EXPECT_EQ(StoredCloudDownload().address, server.url("/feed/clouds-2024.jpg"));
}

TEST_F(CloudsCommand, ImageNotFoundLeavesThePreviousFileAndFails) {
    fs::create_directories(cloudsFile().parent_path());
    const std::string previous = jpegBytes(32, 16);
    test::writeFile(cloudsFile(), previous);
    // Only the image address is given, and the server has no handler for /missing.jpg, so it
    // answers 404.
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/missing.jpg") + "\n"));
    test::RunResult r = clouds();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orbiscape clouds: no cloud image stored: the cloud image could not be fetched from " +
                         server.url("/missing.jpg") + ": The requested URL returned error: 404\n");
    // In the foreground one attempt answers the user; the schedule retries.
    EXPECT_EQ(server.hits("/missing.jpg"), 1);
    // The old image survives and no download time is recorded, since nothing was stored.
    EXPECT_EQ(test::readFile(cloudsFile()), previous);
    EXPECT_EQ(AppSettings().CloudsLastUpdated, 0u);
}

TEST_F(CloudsCommand, WithoutACloudSourceSaysHowToSetOne) {
    AppSettings settings;
    // Clearing both the feed host and the direct image address leaves no source; the error must
    // name CloudImageUrl in a single line, and the feed must not be asked.
    settings.CloudFeedHost = "";
    settings.CloudImageUrl = "";
    ASSERT_TRUE(settings.Save());
    test::RunResult r = clouds();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CloudImageUrl"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(server.hits(kCloudParamsPath), 0);
}

TEST_F(CloudsCommand, TerminationDuringADownloadLeavesNoPartialFile) {
    fs::create_directories(cloudsFile().parent_path());
    const std::string previous = jpegBytes(32, 16);
    test::writeFile(cloudsFile(), previous);
    HttpResponse stalled = HttpResponse::ok(jpegBytes(64, 64));
    // The image stops after 100 bytes, so the program is still mid-download when it is terminated.
    stalled.stallAfterBytes = 100;
    server.on("/slow.jpg", stalled);
    server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/slow.jpg") + "\n"));

    // The program is spawned directly rather than through runProgram so the test holds its pid to
    // send SIGTERM; its stderr goes to a file in the sandbox.
    const fs::path errFile = sandbox.root() / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = test::binPath("orbiscape");
    char arg1[] = "clouds";
    char* argv[] = {program.data(), arg1, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Once part of the image has arrived, a partial file exists: end the program then.
    while (server.hits("/slow.jpg") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The extra 200 ms lets the first bytes reach the program and its partial file appear before
    // SIGTERM.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // SIGTERM must be handled: the program exits with status 1 and says it stopped, rather than
    // dying by the signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal instead of stopping";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(test::readFile(errFile).find("no cloud image stored: stopped"), std::string::npos)
        << test::readFile(errFile);
    EXPECT_EQ(test::readFile(cloudsFile()), previous);
    // Only clouds.jpg may remain in the data folder: no partial or temporary file left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(cloudsFile().parent_path())) ++files;
    EXPECT_EQ(files, 1);
    EXPECT_EQ(server.hits("/slow.jpg"), 1);
}

// The downloaded clouds reach the next composition: a feed image of full cover
// whitens the day side, one of no cover leaves it as the day image has it.
TEST_F(CloudsCommand, TheNextPictureShowsTheDownloadedClouds) {
    // A tiny images folder: a grey day image, land everywhere, no night image.
    constexpr int kDayGrey = 90;
    // The files take the names the program looks for in an images folder, at only 128x64 pixels.
    const fs::path images = sandbox.root() / "images";
    fs::create_directories(images);
    cv::imwrite((images / "world.topo.200401.3x8192x4096.jpg").string(),
                cv::Mat(64, 128, CV_8UC3, cv::Scalar::all(kDayGrey)));
    cv::imwrite((images / "bathy_mask.4096x2048.jpg").string(), cv::Mat(64, 128, CV_8UC3, cv::Scalar(0, 0, 0)));
    AppSettings settings;
    settings.Spherical = 0;
    settings.Images = images.string();
    settings.CenterOn = 1001;
    settings.DaytimeImage = 0;
    settings.NighttimeImage = -1;
    settings.CloudFactor = 100;
    settings.Clouds = 1;
    ASSERT_TRUE(settings.Save());

    // Serves the given cloud image, runs `clouds` to store it, then `compose` for one 128x64
    // monitor without installing, and returns the mean green value of a 16x16 patch at the
    // picture's centre; -1 when the bitmap cannot be read.
    auto dayBrightness = [&](const std::string& cloudImage) {
        server.on("/c.jpg", HttpResponse::ok(cloudImage));
        server.on(kCloudParamsPath, HttpResponse::ok("cloudimage=" + server.url("/c.jpg") + "\n"));
        test::RunResult fetched = clouds();
        EXPECT_EQ(fetched.status, 0) << fetched.err;
        EXPECT_EQ(test::readFile(cloudsFile()), cloudImage);
        test::RunResult r =
            test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "128x64+0+0", "--no-install"});
        EXPECT_EQ(r.status, 0) << r.err;
        std::string problem;
        cv::Mat picture =
            test::readWallpaperBitmap((sandbox.dataHome() / "Orbiscape" / "current.bmp").string(), &problem);
        EXPECT_FALSE(picture.empty()) << problem;
        if (picture.empty()) return -1.0;
        // The map is centred on the Sun's longitude: the middle is in daylight.
        return cv::mean(picture(cv::Rect(56, 24, 16, 16)))[1];
    };
    auto encode = [](int value) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", cv::Mat(64, 128, CV_8UC3, cv::Scalar(value, value, value)), bytes);
        return std::string(bytes.begin(), bytes.end());
    };
    // A black cloud image (0) should leave the day near its grey of 90, within 20; a white one
    // (255) must brighten it by more than 60.
    const double clear = dayBrightness(encode(0));
    const double overcast = dayBrightness(encode(255));
    EXPECT_NEAR(clear, kDayGrey, 20.0);
    EXPECT_GT(overcast, clear + 60.0) << "clear " << clear << ", overcast " << overcast;
}

// A server that refuses is reported at once, in one line: without the time
// scale the schedule's waits would take minutes, past the run's 15 s limit.
TEST_F(CloudsCommand, ARefusedConnectionFailsFastInOneLine) {
    // RefusingPort gives a local port whose connections are refused; the case runs once with the
    // refused address as the feed host and once as the direct image address.
    test::RefusingPort refused;
    struct Source {
        const char* name;
        std::string feedHost, imageUrl;
    } sources[] = {
        {"feed", refused.baseUrl(), ""},
        {"image", "", refused.baseUrl() + "/clouds.jpg"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.name);
        AppSettings settings;
        settings.CloudFeedHost = source.feedHost;
        settings.CloudImageUrl = source.imageUrl;
        ASSERT_TRUE(settings.Save());
        test::RunResult r = test::runProgram({test::binPath("orbiscape"), "clouds"}, {}, 15);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("orbiscape clouds: no cloud image stored: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("127.0.0.1 port " + std::to_string(refused.port())), std::string::npos) << r.err;
    }
}

TEST_F(CloudsCommand, TheDirectImageIsStoredOnceThenConfirmedByA304) {
    AppSettings settings;
    settings.CloudFeedHost = "";
    settings.CloudImageUrl = server.url("/live/clouds.jpg");
    ASSERT_TRUE(settings.Save());
    const std::string image = jpegBytes(128, 64);
    HttpResponse answer = HttpResponse::ok(image);
    // The ETag lets the second run ask conditionally, and the server's 304 answer must leave the
    // stored file as it was.
    answer.headers = {{"ETag", "\"abc\""}};
    server.on("/live/clouds.jpg", answer);

    test::RunResult first = clouds();
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(test::readFile(cloudsFile()), image);
    test::RunResult second = clouds();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "");
    // Both runs reach the server, but only the second is answered with 304 Not Modified.
    EXPECT_EQ(server.hits("/live/clouds.jpg"), 2);
    EXPECT_EQ(server.notModifiedAnswers("/live/clouds.jpg"), 1);
    EXPECT_EQ(test::readFile(cloudsFile()), image);
}

// Before any download the sample clouds of the images folder are drawn, by
// `compose` as by `render`.
TEST_F(CloudsCommand, AFreshDataFolderComposesWithTheSampleClouds) {
    constexpr int kDayGrey = 90;
    const fs::path images = sandbox.root() / "images";
    fs::create_directories(images);
    cv::imwrite((images / "world.topo.200401.3x8192x4096.jpg").string(),
                cv::Mat(64, 128, CV_8UC3, cv::Scalar::all(kDayGrey)));
    cv::imwrite((images / "bathy_mask.4096x2048.jpg").string(), cv::Mat(64, 128, CV_8UC3, cv::Scalar(0, 0, 0)));
    // A white grey-scale sample named clouds.jpg, the same name the downloaded file has in the
    // data folder.
    cv::imwrite((images / "clouds.jpg").string(), cv::Mat(64, 128, CV_8UC1, cv::Scalar(255)));
    auto dayBrightness = [&](int clouds) {
        AppSettings settings;
        settings.Spherical = 0;
        settings.Images = images.string();
        settings.CenterOn = 1001;
        settings.DaytimeImage = 0;
        settings.NighttimeImage = -1;
        settings.CloudFactor = 100;
        settings.Clouds = clouds;
        // AutoUpdateClouds is 0 in both runs, and no clouds.jpg exists in the data folder
        // afterward, so the brightening must come from the sample.
        settings.AutoUpdateClouds = 0;
        EXPECT_TRUE(settings.Save());
        test::RunResult r =
            test::runProgram({test::binPath("orbiscape"), "compose", "--monitors", "128x64+0+0", "--no-install"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The sample must load: a texture load failure on stderr fails the test even when compose
        // exits 0.
        EXPECT_EQ(r.err.find("Could not load texture"), std::string::npos) << r.err;
        std::string problem;
        cv::Mat picture =
            test::readWallpaperBitmap((sandbox.dataHome() / "Orbiscape" / "current.bmp").string(), &problem);
        EXPECT_FALSE(picture.empty()) << problem;
        return picture.empty() ? -1.0 : cv::mean(picture(cv::Rect(56, 24, 16, 16)))[1];
    };
    // Clouds 0 must leave the day grey near 90; Clouds 1 must lift it by more than 60 with the
    // sample alone.
    const double without = dayBrightness(0);
    const double with = dayBrightness(1);
    EXPECT_FALSE(fs::exists(cloudsFile()));
    EXPECT_NEAR(without, kDayGrey, 20.0);
    EXPECT_GT(with, without + 60.0) << "without " << without << ", with " << with;
}

TEST_F(CloudsCommand, RefusesArguments) {
    // An extra argument is a usage error, status 2, named on stderr, and the feed is never asked.
    test::RunResult r = clouds({"--now"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--now"), std::string::npos) << r.err;
    EXPECT_EQ(server.hits(kCloudParamsPath), 0);
}

}  // namespace
}  // namespace orbiscape
