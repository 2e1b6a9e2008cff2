// DownloadUrl against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/net/http_download.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::HttpResponse;
using test::HttpServer;

// Log passed to every download through quickOptions; LogCapture collects its lines for the counts
// below.
constexpr Log kDownloadLog{"clouds"};

// Short limits so that hostile servers end the test quickly.
DownloadOptions quickOptions() {
    DownloadOptions o;
    // One second with no bytes counts as a stall.
    o.stallSeconds = 1;
    // The trickle case sends 100 B/s, under this floor, so it fails as too slow.
    o.minBytesPerSecond = 256;
    o.connectTimeoutSeconds = 5;
    o.totalTimeoutSeconds = 60;
    o.log = &kDownloadLog;
    return o;
}

std::string binaryBody(std::size_t n) {
    std::string s(n, '\0');
    // Covers every byte value, NUL included (i=0 gives 0, i=2 gives 262 & 0xff = 6), so any text
    // handling or truncation would show up.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

// Log lines containing `text`, and all lines for failure messages.
int logged(const test::LogCapture& logs, const std::string& text) {
    int n = 0;
    // Each line adds 1 when it contains the text, otherwise 0.
    for (const auto& line : logs.lines()) n += line.find(text) != std::string::npos;
    return n;
}
std::string allLines(const test::LogCapture& logs) {
    std::string s;
    for (const auto& line : logs.lines()) s += line + "\n";
    return s;
}

// Counts entries, which proves that no temporary file is left beside the target.
int filesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

TEST(DownloadUrl, TextBodyArrivesWithAgentAndNoCacheHeaders) {
    HttpServer server;
    server.on("/p.txt", HttpResponse::ok("cloudimage=x\r\nline two\n"));
    // "old" must be replaced entirely, and the CRLF inside the body kept.
    std::string text = "old";
    ASSERT_TRUE(DownloadUrl(server.url("/p.txt"), text, quickOptions()));
    EXPECT_EQ(text, "cloudimage=x\r\nline two\n");
    std::string head = server.lastRequestHead("/p.txt");
    EXPECT_NE(head.find("User-Agent: orbiscape\r\n"), std::string::npos) << head;
    EXPECT_NE(head.find("Cache-Control: no-cache\r\n"), std::string::npos) << head;
}

TEST(DownloadUrl, NulEndsItsBlockOfTextOnly) {
    // Blocks are 65535 bytes from the start of the body: a NUL cuts the rest
    // of its own block, the next block is kept.
    std::string body = "head" + std::string(1, '\0') + "hidden";
    // Pads the first block to exactly 65535 bytes, so "tail" opens the second block; the NUL drops
    // "hidden" and the z's, leaving "headtail".
    body.resize(65535, 'z');
    body += "tail";
    HttpServer server;
    server.on("/t", HttpResponse::ok(body));
    std::string text;
    ASSERT_TRUE(DownloadUrl(server.url("/t"), text, quickOptions()));
    EXPECT_EQ(text, "headtail");
}

TEST(DownloadUrl, FileBodyIsStoredByteForByteAndNoTemporaryRemains) {
    test::TempDir dir;
    fs::path target = dir.path() / "clouds.jpg";
    test::writeFile(target, "previous");
    // 300000 bytes need many reads, and the target already holds "previous".
    std::string body = binaryBody(300000);
    HttpServer server;
    server.on("/img", HttpResponse::ok(body));
    ASSERT_TRUE(DownloadUrl(server.url("/img"), target, quickOptions()));
    EXPECT_EQ(test::readFile(target), body);
    EXPECT_EQ(filesIn(dir.path()), 1);
}

TEST(DownloadUrl, FollowsHttpRedirects) {
    HttpServer server;
    // The relative Location must resolve against the server.
    server.on("/moved", HttpResponse::redirect("/real", 301));
    server.on("/real", HttpResponse::ok("here"));
    std::string text;
    ASSERT_TRUE(DownloadUrl(server.url("/moved"), text, quickOptions()));
    EXPECT_EQ(text, "here");
}

struct HostileCase {
    const char* name;
    // Must appear in exactly one logged line.
    const char* why;  // part of the logged reason
    HttpResponse response;
    std::string location;  // redirect target, "" when none
    // 1 << 20 = 1048576, the figure in the "larger than" reasons.
    std::uint64_t maxBytes = 1 << 20;
};

class DownloadFailure : public ::testing::TestWithParam<HostileCase> {};

// Each case runs twice, once into a file and once into a string; neither target may change, and
// the first run must log exactly one "Download of" line.
TEST_P(DownloadFailure, FailsAndLeavesThePreviousFile) {
    const HostileCase& c = GetParam();
    test::LogCapture logs;
    test::TempDir dir;
    fs::path target = dir.path() / "clouds.jpg";
    test::writeFile(target, "previous image");
    HttpServer server;
    HttpResponse r = c.response;
    if (!c.location.empty()) r = HttpResponse::redirect(c.location);
    server.on("/x", r);
    DownloadOptions o = quickOptions();
    o.maxBytes = c.maxBytes;

    EXPECT_FALSE(DownloadUrl(server.url("/x"), target, o));
    EXPECT_EQ(test::readFile(target), "previous image");
    EXPECT_EQ(filesIn(dir.path()), 1) << "a temporary file was left behind";
    EXPECT_EQ(logged(logs, "Download of"), 1) << allLines(logs);
    EXPECT_EQ(logged(logs, c.why), 1) << allLines(logs);

    std::string text = "untouched";
    EXPECT_FALSE(DownloadUrl(server.url("/x"), text, o));
    EXPECT_EQ(text, "untouched");
}

HttpResponse stallAfter(std::uint64_t bytes) {
    // The 1000-byte body stops after `bytes`, and stallSeconds = 1 ends the wait.
    HttpResponse r = HttpResponse::ok(std::string(1000, 'a'));
    r.stallAfterBytes = bytes;
    return r;
}
HttpResponse trickle() {
    // 10 bytes every 100 ms would take 1000 s for the whole body.
    HttpResponse r = HttpResponse::ok(std::string(100000, 'b'));
    r.trickleBytes = 10;
    r.trickleIntervalMs = 100;
    return r;
}
HttpResponse closeEarly() {
    HttpResponse r = HttpResponse::ok(std::string(5000, 'c'));
    // Announces 10000 bytes but sends 5000, hence "5000 bytes remaining".
    r.announcedLength = 10000;
    return r;
}
HttpResponse streamed(std::uint64_t n, bool announce) {
    HttpResponse r = HttpResponse::ok("0123456789");
    // 3 GiB with a length is refused by its header; 16 GiB without one must be cut off once past
    // the cap.
    r.streamedLength = n;
    r.noContentLength = !announce;
    return r;
}
// One header line longer than any head should be (as an endless one starts).
HttpResponse longHeaderLine() {
    HttpResponse r = HttpResponse::ok("body");
    // 2 << 20 is a 2 MiB header value.
    r.headers = {{"X-Endless", std::string(2 << 20, 'h')}};
    return r;
}
HttpResponse stallAtOnce() {
    HttpResponse r;
    // The server answers nothing, not even a head.
    r.stallBeforeHeaders = true;
    return r;
}

// redirectLoop points /x back at /x; the last three redirect to schemes other than HTTP, which
// must be refused even after a redirect.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DownloadFailure,
    ::testing::Values(
        HostileCase{"status404", "error: 404", HttpResponse::withStatus(404, "<html>gone</html>"), ""},
        HostileCase{"status500", "error: 500", HttpResponse::withStatus(500, "oops"), ""},
        HostileCase{"redirectWithoutLocation", "HTTP status 302", HttpResponse::withStatus(302, "no location"), ""},
        HostileCase{"stallBeforeHeaders", "too slow", stallAtOnce(), ""},
        HostileCase{"stallMidBody", "too slow", stallAfter(100), ""},
        HostileCase{"slowTrickle", "too slow", trickle(), ""},
        HostileCase{"closeEarly", "5000 bytes remaining", closeEarly(), ""},
        HostileCase{"announcedTooLarge", "larger than 1048576", streamed(3ull << 30, true), ""},
        HostileCase{"endlessWithoutLength", "larger than 1048576", streamed(1ull << 34, false), ""},
        HostileCase{"redirectLoop", "redirects", {}, "/x"},
        HostileCase{"endlessHeaderLine", "the answer's head has a line too long to read", longHeaderLine(), ""},
        HostileCase{"redirectToFile", "\"file\" not supported", {}, "file:///etc/hostname"},
        HostileCase{"redirectToFtp", "\"ftp\" not supported", {}, "ftp://127.0.0.1/clouds.jpg"},
        HostileCase{"redirectToGopher", "\"gopher\" not supported", {}, "gopher://127.0.0.1/"}),
    [](const auto& c) { return std::string(c.param.name); });

TEST(DownloadUrl, TheDefaultCapStopsAGigabyteBody) {
    test::TempDir dir;
    fs::path target = dir.path() / "clouds.jpg";
    test::writeFile(target, "previous");
    HttpServer server;
    server.on("/huge", streamed(1ull << 30, false));
    DownloadOptions o = quickOptions();
    // quickOptions leaves maxBytes at its default of 64 MiB.
    ASSERT_EQ(o.maxBytes, 64ull << 20);
    EXPECT_FALSE(DownloadUrl(server.url("/huge"), target, o));
    EXPECT_EQ(test::readFile(target), "previous");
}

TEST(DownloadUrl, OtherSchemesAndRefusedConnectionsFail) {
    test::LogCapture logs;
    test::RefusingPort refused;
    test::TempDir dir;
    test::writeFile(dir.path() / "secret", "secret");
    for (const std::string& url :
         {refused.baseUrl() + "/ob/clouds/ob-params-v2.txt", "file://" + (dir.path() / "secret").string(),
          std::string("ftp://127.0.0.1:1/x"), std::string(""), std::string("not a url")}) {
        std::string text = "untouched";
        EXPECT_FALSE(DownloadUrl(url, text, quickOptions())) << url;
        EXPECT_EQ(text, "untouched") << url;
    }
    EXPECT_EQ(logged(logs, "Download of"), 5) << allLines(logs);
}

TEST(DownloadUrl, StopFlagEndsAStalledTransfer) {
    HttpServer server;
    server.on("/stall", stallAfter(10));
    DownloadOptions o = quickOptions();
    o.stallSeconds = 3600;  // only the stop flag can end this transfer
    o.totalTimeoutSeconds = 3600;
    std::atomic<bool> stop{false};
    o.stop = &stop;
    std::thread setter([&] {
        while (server.hits("/stall") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop = true;
    });
    std::string text;
    EXPECT_FALSE(DownloadUrl(server.url("/stall"), text, o));
    setter.join();
}

TEST(DownloadUrl, RefusedFileKeepsTheOldOne) {
    test::TempDir dir;
    fs::path target = dir.path() / "clouds.jpg";
    test::writeFile(target, "good");
    HttpServer server;
    server.on("/img", HttpResponse::ok("<html>not an image</html>"));
    DownloadOptions o = quickOptions();
    std::string seen;
    // Sees the whole temporary file before it may replace the target; false with a reason refuses
    // it.
    o.accept = [&](const fs::path& temporary, std::string* why) {
        seen = test::readFile(temporary);
        *why = "not an image at all";
        return false;
    };
    DownloadOutcome outcome;
    o.outcome = &outcome;
    EXPECT_FALSE(DownloadUrl(server.url("/img"), target, o));
    EXPECT_EQ(seen, "<html>not an image</html>");
    EXPECT_EQ(test::readFile(target), "good");
    EXPECT_EQ(filesIn(dir.path()), 1);
    // The reason given by accept is folded into outcome.error.
    EXPECT_EQ(outcome.error, "the file was refused: not an image at all") << "the reason is in the one line";
}

TEST(DownloadUrl, MissingTargetFolderFails) {
    test::TempDir dir;
    HttpServer server;
    server.on("/img", HttpResponse::ok("data"));
    EXPECT_FALSE(DownloadUrl(server.url("/img"), dir.path() / "absent" / "clouds.jpg", quickOptions()));
    // The missing folder is noticed before any request is sent.
    EXPECT_EQ(server.hits("/img"), 0);
}

TEST(DownloadUrl, GoesThroughTheUsersProxy) {
    // The test server plays the proxy: it sees the absolute address.
    HttpServer proxy;
    proxy.on("http://feed.invalid/ob/clouds/ob-params-v2.txt", HttpResponse::ok("via proxy"));
    test::ScopedEnv httpProxy("http_proxy", proxy.baseUrl());
    // Both spellings are unset, so no exclusion can bypass the proxy; a .invalid host never
    // resolves, so success proves the proxy was used.
    test::ScopedEnv noProxy("no_proxy", std::nullopt);
    test::ScopedEnv noProxyUpper("NO_PROXY", std::nullopt);
    std::string text;
    ASSERT_TRUE(DownloadUrl("http://feed.invalid/ob/clouds/ob-params-v2.txt", text, quickOptions()));
    EXPECT_EQ(text, "via proxy");
}

TEST(RedactUrl, DropsUserAndPassword) {
    EXPECT_EQ(RedactUrl("http://user:pw@feed.example/ob/x.txt"), "http://feed.example/ob/x.txt");
    EXPECT_EQ(RedactUrl("https://feed.example:8443/a?b=c"), "https://feed.example:8443/a?b=c");
    // Control bytes come back escaped as \x1B, \r and \n, so a logged URL cannot carry terminal
    // codes or new lines.
    EXPECT_EQ(RedactUrl("http://a/\x1b[31mred\r\n"), "http://a/\\x1B[31mred\\r\\n");
}

// Validators the server sent come back; given again, they make the request
// conditional, and a 304 leaves the target as it was.
TEST(DownloadUrl, ConditionalRequestsKeepTheFileOnNotModified) {
    test::TempDir dir;
    HttpServer server;
    HttpResponse answer = HttpResponse::ok("first body");
    answer.headers = {{"ETag", "W/\"17\""}, {"Last-Modified", "Tue, 15 Dec 2026 12:00:00 GMT"}};
    server.on("/c.jpg", answer);
    const fs::path target = dir.path() / "c.jpg";
    DownloadOutcome outcome;
    DownloadOptions o = quickOptions();
    o.outcome = &outcome;
    ASSERT_TRUE(DownloadUrl(server.url("/c.jpg"), target, o));
    EXPECT_FALSE(outcome.notModified);
    EXPECT_EQ(outcome.validators, (CacheValidators{"W/\"17\"", "Tue, 15 Dec 2026 12:00:00 GMT"}));

    test::writeFile(target, "kept");
    // Sending the validators back makes the server answer 304.
    o.ifChanged = outcome.validators;
    o.accept = [](const fs::path&, std::string*) { return false; };  // a 304 has nothing to accept
    ASSERT_TRUE(DownloadUrl(server.url("/c.jpg"), target, o));
    EXPECT_TRUE(outcome.notModified);
    EXPECT_EQ(server.notModifiedAnswers("/c.jpg"), 1);
    EXPECT_EQ(test::readFile(target), "kept");
    // The 304 left no temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A validator that would end its header line is not sent.
    o.ifChanged = {"\"x\"\r\nX-Injected: 1", ""};
    o.accept = nullptr;
    ASSERT_TRUE(DownloadUrl(server.url("/c.jpg"), target, o));
    // The unsafe validator is dropped, so the request is plain and a full body replaces "kept".
    EXPECT_FALSE(outcome.notModified);
    EXPECT_EQ(server.lastRequestHead("/c.jpg").find("X-Injected"), std::string::npos);
    EXPECT_EQ(test::readFile(target), "first body");

    // Unasked, a 304 is no success.
    server.on("/c.jpg", HttpResponse::withStatus(304));
    o.ifChanged = {};
    EXPECT_FALSE(DownloadUrl(server.url("/c.jpg"), target, o));
    // Without ifChanged, a 304 fails with its status as the error.
    EXPECT_EQ(outcome.error, "HTTP status 304");
}

}  // namespace
}  // namespace orbiscape
