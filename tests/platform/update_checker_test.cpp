/*
 * Tests UpdateChecker against appcast feeds served by a local HttpServer. It covers the order
 * compareVersions gives, the outcome and newest release picked from each feed, limits on title and
 * URL length, and when an automatic check is due. Fixture bundles an XdgSandbox, the server, a
 * KeyFileStore under the sandbox state folder where the last check time is recorded, and an atomic
 * consent flag read through a callback. Every checker runs as version "1.0.0", and checkNow
 * returns the outcome, the release and a problem text.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/net/update_checker.h"
#include "support/http_server.h"
#include "support/temp_env.h"

using orbiscape::UpdateChecker;
using Outcome = orbiscape::UpdateCheckResult::Outcome;
using orbiscape::test::HttpResponse;
using orbiscape::test::HttpServer;

namespace {
// Wraps the given items in an RSS channel that declares the sparkle namespace, which the version
// attribute uses.
std::string appcast(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
<channel><title>Orbiscape</title>)" +
           items + "</channel></rss>";
}
// Builds one entry whose title, link, enclosure URL and sparkle:version all carry the same
// version.
std::string item(const std::string& version) {
    return "<item><title>Orbiscape " + version + "</title><link>https://example.invalid/r/" + version +
           "</link><enclosure url=\"https://example.invalid/o-" + version + ".tar.gz\" sparkle:version=\"" + version +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>";
}

struct Fixture {
    orbiscape::test::XdgSandbox sandbox;
    HttpServer server;
    orbiscape::KeyFileStore state{sandbox.stateHome() / "orbiscape/state"};
    std::atomic<bool> allowed{false};
};
}  // namespace

// Each pair is checked both ways, so the order must be antisymmetric. Components compare as
// numbers ("1.10" > "1.9"), missing parts count as zero ("1.0" == "1.0.0"), a suffix sorts before
// the plain release ("2.0-beta" < "2.0"), and an empty string equals "0".
TEST(UpdateChecker, VersionOrder) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.0.0", "1.0.0", 0},   {"1.0", "1.0.0", 0}, {"1.10", "1.9", 1},   {"2.0", "10.0", -1},
        {"2.0-beta", "2.0", -1}, {"1.0.1", "1.0", 1}, {"0.9.9", "1.0", -1}, {"", "0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(orbiscape::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(orbiscape::compareVersions(c.b, c.a), -c.order) << c.b << " vs " << c.a;
    }
}

TEST(UpdateChecker, FeedsServedLocally) {
    Fixture f;
    struct Case {
        const char* name;
        HttpResponse response;
        Outcome outcome;
        const char* newest;
    } cases[] = {
        {"newer", HttpResponse::ok(appcast(item("1.0.0") + item("1.2.0") + item("1.1.5"))), Outcome::NewVersion,
         "1.2.0"},
        {"same", HttpResponse::ok(appcast(item("1.0.0"))), Outcome::UpToDate, "1.0.0"},
        {"older", HttpResponse::ok(appcast(item("0.9"))), Outcome::UpToDate, "0.9"},
        {"malformed", HttpResponse::ok("<rss><channel><item><enclosure sparkle:version="), Outcome::Failed, ""},
        {"not xml", HttpResponse::ok("\x89PNG\r\n\x1a\n binary"), Outcome::Failed, ""},
        {"no versions", HttpResponse::ok(appcast("<item><title>x</title></item>")), Outcome::Failed, ""},
        {"server error", HttpResponse::withStatus(500, appcast(item("9.0"))), Outcome::Failed, ""},
        // A 900 KB version is cut to what a version can be; it still compares by its start.
        {"huge version",
         HttpResponse::ok(appcast("<item><title>" + std::string(100 * 1024, 't') + "</title><enclosure url=\"" +
                                  std::string(10 * 1024, 'u') + "\" sparkle:version=\"2." +
                                  std::string(900 * 1024, '7') + "\"/></item>")),
         Outcome::NewVersion, "2.77777777777777777777777777777777777777777777777777777777777777"},
    };
    for (auto& c : cases) {
        // The index from the pointer difference gives each case its own path, so no case is served
        // another case's response.
        std::string path = "/appcast-" + std::to_string(&c - cases) + ".xml";
        f.server.on(path, c.response);
        UpdateChecker checker("1.0.0", f.server.url(path));
        auto result = checker.checkNow(true);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.release.version, c.newest) << c.name;
        if (c.outcome == Outcome::Failed) {
            EXPECT_FALSE(result.problem.empty()) << c.name;
        }
        // The length limits hold for every case, including the 100 KB title and 10 KB URL of the
        // huge entry.
        EXPECT_LE(result.release.title.size(), 200u) << c.name;
        EXPECT_LE(result.release.url.size(), 2048u) << c.name;
    }
}

TEST(UpdateChecker, AutomaticCheckNeedsConsentAndADay) {
    Fixture f;
    f.server.on("/feed.xml", HttpResponse::ok(appcast(item("2.0"))));
    UpdateChecker checker("1.0.0", f.server.url("/feed.xml"));
    // Before setAutomaticCheck there is no store to read a last check from, so a check is never
    // due.
    EXPECT_FALSE(checker.automaticCheckDue());  // nowhere to record a check
    checker.setAutomaticCheck([&f] { return f.allowed.load(); }, f.state);
    EXPECT_FALSE(checker.automaticCheckDue());  // no consent

    f.allowed = true;
    EXPECT_TRUE(checker.automaticCheckDue());  // never checked

    // A manual check also records LastCheck, which is why a check is no longer due right after it.
    EXPECT_EQ(checker.checkNow(false).outcome, Outcome::NewVersion);
    EXPECT_FALSE(checker.automaticCheckDue());  // checked just now
    const orbiscape::KeyFile state = f.state.read();
    const std::string* last = state.value("Updates", "LastCheck");
    ASSERT_TRUE(last);
    EXPECT_EQ(last->size(), 20u) << *last;  // an ISO 8601 time in UTC, 2026-12-16T15:00:00Z
    EXPECT_EQ(last->back(), 'Z') << *last;

    // A check recorded a day ago is due again; one in the future (the clock
    // went back) too.
    for (const char* when : {"2020-01-01T00:00:00Z", "2999-01-01T00:00:00Z"}) {
        // The time is written straight into the store, the same way the checker would record it.
        ASSERT_TRUE(f.state.update([&](orbiscape::KeyFile& file) { return file.set("Updates", "LastCheck", when); }));
        EXPECT_TRUE(checker.automaticCheckDue()) << when;
    }
    f.allowed = false;
    EXPECT_FALSE(checker.automaticCheckDue());  // consent withdrawn
    // Only the one explicit checkNow fetched the feed; automaticCheckDue only decides and never
    // downloads.
    EXPECT_EQ(f.server.hits("/feed.xml"), 1);
}
