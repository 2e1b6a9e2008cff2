// orbiscape render as a user runs it: pictures of the asked size and format,
// usage errors with status 2 and no file, no GL with status 1 and no hang.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <filesystem>
#include <vector>

#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;
using test::binPath;
using test::runProgram;

// Counts newline characters, so a text without a final newline undercounts: "a\nb\n" gives 2,
// "a\nb" gives 1. The tests therefore expect each message line to end in '\n'.
size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST(RenderCommand, WritesThePictureInTheFormatOfItsExtension) {
    test::XdgSandbox sandbox;
    struct Case {
        const char* name;
        int w, h;
        std::vector<std::string> extra;
    } cases[] = {
        {"earth.png", 64, 48, {}},
        {"earth.jpg", 50, 30, {"--set", "spherical=0"}},
        {"earth.bmp", 33, 17, {"--time", "2024-03-20T12:00:00Z", "--set", "center=1002"}},
        // The longest side the help promises, antialiased globe and all.
        {"wide.png", 8192, 16, {}},
        {"tall.png", 16, 8192, {}},
    };
    for (const auto& c : cases) {
        const auto out = sandbox.root() / c.name;
        std::vector<std::string> argv = {
            binPath("orbiscape"), "-v",        "render", "--size", std::to_string(c.w) + "x" + std::to_string(c.h),
            "--output",           out.string()};
        // Options such as --time and --set are appended after --output, so each case reuses the
        // same base command.
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        const auto r = runProgram(argv);
        // ASSERT stops the whole test at the first failing case, and the case name in the message
        // says which one.
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        // The check is on the decoded size, not the pixels. An unreadable or missing file gives an
        // empty Mat and fails the next line.
        const cv::Mat picture = cv::imread(out.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(picture.empty()) << c.name;
        EXPECT_EQ(picture.cols, c.w) << c.name;
        EXPECT_EQ(picture.rows, c.h) << c.name;
        // With -v the render reports one progress line. The elapsed time after " in " varies, so
        // only the text up to it is matched.
        EXPECT_NE(r.err.find("render: Rendered " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                             out.string() + " in "),
                  std::string::npos)
            << r.err;
    }
    // The BMP is the 32-bit wallpaper file.
    EXPECT_EQ(fs::file_size(sandbox.root() / "earth.bmp"), 54u + 4u * 33u * 17u);
    // The record reaches the renderer: --time and --set show in its dump.
    const auto r =
        runProgram({binPath("orbiscape"), "render", "--size", "8x8", "--output", (sandbox.root() / "t.png").string(),
                    "--time", "2024-02-29T23:59:00Z", "--set", "center=-95", "--set", "nightDarken=7"},
                   {"ORBISCAPE_DEBUG=2"});
    // No -v is passed here; ORBISCAPE_DEBUG=2 alone is what makes the renderer's record dump
    // appear on stderr.
    ASSERT_EQ(r.status, 0) << r.err;
    // The trailing space after -95.000000 stops a longer number that merely starts with these
    // digits from matching.
    EXPECT_NE(r.err.find("center: -95.000000 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nightDarken: 7"), std::string::npos) << r.err;
    // 2024 is a leap year, so February 29 is accepted here, while 2023-02-29 is among the refused
    // times in the next test.
    EXPECT_NE(r.err.find("date: 2024-02-29 23:59"), std::string::npos) << r.err;
}

// Every case must exit with status 2 and print exactly one stderr line starting "orbiscape render:
// ". It must leave neither x.png nor x.gif behind.
TEST(RenderCommand, BadInputIsAUsageErrorAndWritesNothing) {
    test::XdgSandbox sandbox;
    const std::string out = (sandbox.root() / "x.png").string();
    // The cases include sizes just past 8192, the longest side accepted above. They also include a
    // date missing from the calendar, a time without T or Z, a .gif output and a missing --output.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--output"},
        {"--output", out, "--size", "0x10"},
        {"--output", out, "--size", "10x"},
        {"--output", out, "--size", "ax3"},
        {"--output", out, "--size", "99999x10"},
        {"--output", out, "--size", "8193x10"},
        {"--output", out, "--size", "10x16384"},
        {"--output", out, "--size", "-5x10"},
        {"--output", out, "--time", "2024-02-30T00:00:00Z"},
        {"--output", out, "--time", "2024-03-20 12:00:00"},
        {"--output", out, "--time", "2023-02-29T00:00:00Z"},
        {"--output", out, "--set", "nosuchfield=1"},
        {"--output", out, "--set", "bars=abc"},
        {"--output", out, "--set", "center=nan"},
        {"--output", out, "--set", "bars=99999999999"},
        {"--output", out, "--set", "noequals"},
        {"--output", out, "--images", (sandbox.root() / "missing").string()},
        {"--output", (sandbox.root() / "x.gif").string()},
        {"--size", "10x10"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {binPath("orbiscape"), "render"};
        argv.insert(argv.end(), args.begin(), args.end());
        const auto r = runProgram(argv);
        std::string shown;
        // Joins the arguments with spaces only to label failure messages.
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_EQ(lineCount(r.err), 1u) << shown << r.err;
        // rfind with start position 0 can only match at index 0, so this is a prefix test.
        EXPECT_EQ(r.err.rfind("orbiscape render: ", 0), 0u) << r.err;
        EXPECT_FALSE(fs::exists(out)) << shown;
        EXPECT_FALSE(fs::exists(sandbox.root() / "x.gif"));
    }
}

// Each environment setting makes a different EGL step fail. The render must then end with status
// 1, print the failing call and write no file.
TEST(RenderCommand, NoUsableContextFailsCleanly) {
    test::XdgSandbox sandbox;
    const std::string out = (sandbox.root() / "x.png").string();
    struct Case {
        const char* env;
        const char* failedCall;
    } cases[] = {
        {"__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json", "eglInitialize failed with error "},  // no EGL
        {"MESA_GL_VERSION_OVERRIDE=1.4", "eglCreateContext failed with error "},  // driver refuses 2.1
    };
    for (const auto& c : cases) {
        // -vv turns on the renderer's tracing, where the EGL error, the context message and the
        // worker's exit line appear.
        const auto r =
            runProgram({binPath("orbiscape"), "render", "-vv", "--size", "40x30", "--output", out}, {c.env}, 60);
        EXPECT_EQ(r.status, 1) << c.env << "\n" << r.err;
        EXPECT_NE(r.err.find(c.failedCall), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Could not create context!"), std::string::npos) << r.err;
        // "Leaving thread..." shows the worker thread ran to its end rather than the process being
        // stopped while it waited.
        EXPECT_NE(r.err.find("Leaving thread..."), std::string::npos) << "worker ended cleanly\n" << r.err;
        EXPECT_NE(r.err.find("orbiscape render: could not render the picture"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Quiet when all is well; -v says what was rendered, where and how long it
// took, every line naming its component; -vv adds the renderer's tracing.
TEST(RenderCommand, VerbosityShowsProgressThenTracing) {
    test::XdgSandbox sandbox;
    const std::string out = (sandbox.root() / "v.png").string();
    const std::string done = "render: Rendered 40x30 to " + out + " in ";
    const struct {
        std::vector<std::string> options;
        const char* environment;
        bool progress;
        bool tracing;
    } cases[] = {
        {{}, "ORBISCAPE_DEBUG=", false, false},
        {{"-v"}, "ORBISCAPE_DEBUG=", true, false},
        {{"--verbose"}, "ORBISCAPE_DEBUG=", true, false},
        {{"-vv"}, "ORBISCAPE_DEBUG=", true, true},
        {{"-v", "-v"}, "ORBISCAPE_DEBUG=", true, true},
        {{}, "ORBISCAPE_DEBUG=1", true, false},
        {{}, "ORBISCAPE_DEBUG=2", true, true},
    };
    for (const auto& c : cases) {
        // The same output path is reused across cases; each run overwrites it.
        std::vector<std::string> argv = {binPath("orbiscape"), "render", "--size", "40x30", "--output", out};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const auto r = runProgram(argv, {c.environment}, 60);
        const std::string what = (c.options.empty() ? "" : c.options[0]) + " " + c.environment + "\n" + r.err;
        ASSERT_EQ(r.status, 0) << what;
        // A quiet run must leave stderr exactly empty, not just free of progress lines.
        if (!c.progress) {
            EXPECT_EQ(r.err, "") << what;
            continue;
        }
        EXPECT_NE(r.err.find(done), std::string::npos) << what;
        // Both tracing markers must appear exactly when c.tracing is set. This proves a single -v
        // or ORBISCAPE_DEBUG=1 does not leak the renderer's tracing.
        EXPECT_EQ(r.err.find("RenderImage() - size: 40x30") != std::string::npos, c.tracing) << what;
        EXPECT_EQ(r.err.find("Compiling") != std::string::npos, c.tracing) << what;
        // Tracing adds many lines from other components, so the line-count and prefix checks apply
        // only to progress-level output.
        if (c.tracing) continue;
        // What a user follows is said in a line or two, each naming its component.
        EXPECT_LE(lineCount(r.err), 2u) << what;
        // Each step moves just past the next newline, and "render: " is 8 characters. With err
        // ending in '\n', the last step lands on err.size() and the loop ends; for "render: A\n"
        // at goes 0, then 10.
        for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1)
            EXPECT_EQ(r.err.compare(at, 8, "render: "), 0) << what;
    }
}

// The reason a value is refused is the true one, and a huge value is cut in
// the one line that refuses it.
TEST(RenderCommand, RefusedValuesSayWhyInOneShortLine) {
    test::XdgSandbox sandbox;
    const std::string out = (sandbox.root() / "x.png").string();
    const struct {
        std::string set;
        std::string reason;
    } cases[] = {
        {"sphereScale=1e-308", "(too close to zero to be held"},
        {"sphereScale=1e999", "(a finite number within about 1.8e308 is needed)"},
        {"sphereScale=big", "(a number is needed)"},
        {"center=" + std::string(120 * 1024, '7'), "... (122880 bytes)' for center (a finite number"},
        {"cloudfactor=" + std::string(120 * 1024, 'x'),
         "... (122880 bytes)' for cloudfactor (a whole number is needed)"},
        {"bars=2", "'2' for bars (0, 1, true or false)"},
        {"spherical=2", "'2' for spherical (0 or flat, 1 or globe)"},
        {"center=1010", "'1010' for center (a longitude from -180 to 180, or a centring code 1000 to 1009)"},
    };
    for (const auto& c : cases) {
        // The 122880-byte values (120 * 1024) travel as a single command-line argument.
        const auto r = runProgram({binPath("orbiscape"), "render", "--size", "8x8", "--output", out, "--set", c.set});
        // Failure output is cut to 300 characters so a huge echoed value does not flood the test
        // log.
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err.substr(0, 300);
        // A line under 300 bytes proves the 122880-byte value was shortened, as the "... (122880
        // bytes)" reasons show.
        EXPECT_LT(r.err.size(), 300u) << "the value is cut";
        EXPECT_FALSE(fs::exists(out));
    }
}

// A day image that is empty, missing or not a picture is a failure that
// names it: never a dark globe with status 0.
TEST(RenderCommand, ADayImageThatCannotBeLoadedIsAFailure) {
    test::XdgSandbox sandbox;
    const auto text = sandbox.root() / "notes.jpg";
    test::writeFile(text, "not a picture\n");
    const std::string out = (sandbox.root() / "x.png").string();
    // An empty day= is refused while reading the options, so it is a usage error with status 2.
    // Files that fail to load later give status 1 instead.
    const auto empty = runProgram({binPath("orbiscape"), "render", "--size", "16x8", "--set", "day=", "--output", out});
    EXPECT_EQ(empty.status, 2) << empty.err;
    EXPECT_NE(empty.err.find("day needs an image file (day= is empty)"), std::string::npos) << empty.err;
    EXPECT_FALSE(fs::exists(out));
    // Three files that cannot be loaded: a path that does not exist, a text file with a .jpg name,
    // and a directory.
    for (const std::string& day : {(sandbox.root() / "missing.jpg").string(), text.string(), sandbox.root().string()}) {
        const auto r = runProgram({binPath("orbiscape"), "render", "--size", "16x8", "--set", "day=" + day, "--output",
                                   out, "--set", "spherical=1"});
        EXPECT_EQ(r.status, 1) << "day=" << day << "\n" << r.err;
        EXPECT_NE(r.err.find("orbiscape render: could not load the image '" + day + "'"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << day;
    }
}

TEST(RenderCommand, UnwritableOutputFailsWithoutLitter) {
    test::XdgSandbox sandbox;
    const auto blocked = sandbox.root() / "pictures" / "x.png";
    // Making x.png a non-empty directory means the output cannot be created or replaced at that
    // path.
    fs::create_directories(blocked / "inside");  // a folder where the file should go
    const auto r = runProgram({binPath("orbiscape"), "render", "--size", "8x8", "--output", blocked.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("orbiscape render: could not write"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    // pictures/ must still hold only the x.png directory, so a failed write leaves no temporary or
    // partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(blocked.parent_path()), fs::directory_iterator()), 1);
}

// Home set by name and chosen as the centre: the globe faces it, its marker at
// the middle of the picture and its label beside it; the world clock's cities
// marked too.
TEST(RenderCommand, DrawsTheGlobeCentredOnHomeWithItsMarkerAndLabel) {
    test::XdgSandbox sandbox;
    // Settings are stored through the settings command inside the sandbox; the render reads them
    // from there.
    for (const std::vector<std::string>& set :
         {std::vector<std::string>{"Home", "Berlin"}, {"CenterOn", "home"}, {"WorldClock", "true"}}) {
        const auto r = runProgram({binPath("orbiscape"), "settings", "set", set[0], set[1]});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const auto out = sandbox.root() / "o.png";
    const auto plainOut = sandbox.root() / "plain.png";
    // Both renders share these options, so the two pictures differ only where the settings
    // changed.
    const std::vector<std::string> common = {"--size", "640x400",    "--time", "2026-01-15T12:00:00Z",
                                             "--set",  "antialias=0"};
    auto argv = std::vector<std::string>{binPath("orbiscape"), "render", "--output", out.string()};
    argv.insert(argv.end(), common.begin(), common.end());
    auto r = runProgram(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(runProgram({binPath("orbiscape"), "settings", "set", "ShowHomeMarker", "false"}).status, 0);
    ASSERT_EQ(runProgram({binPath("orbiscape"), "settings", "set", "WorldClock", "false"}).status, 0);
    // argv[3] is the value after --output, so the second run writes plain.png with the same
    // options.
    argv[3] = plainOut.string();
    r = runProgram(argv);
    ASSERT_EQ(r.status, 0) << r.err;

    const cv::Mat marked = cv::imread(out.string(), cv::IMREAD_COLOR);
    const cv::Mat plain = cv::imread(plainOut.string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(marked.empty());
    ASSERT_FALSE(plain.empty());
    // Without markers the same globe: Berlin is still the centre.
    double sx = 0, sy = 0;
    int dot = 0, label = 0, elsewhere = 0;
    // Only pixels that differ between the two pictures are considered. Each is sorted into the
    // home dot, the label band or elsewhere.
    for (int y = 0; y < marked.rows; ++y)
        for (int x = 0; x < marked.cols; ++x) {
            const auto p = marked.at<cv::Vec3b>(y, x), q = plain.at<cv::Vec3b>(y, x);
            if (p == q) continue;
            // The picture is 640x400, so (320, 200) is its centre; the dot is sought within 11
            // pixels of it.
            const bool nearMiddle = std::abs(x - 320) < 12 && std::abs(y - 200) < 12;
            // The home dot's orange-red.
            if (nearMiddle && p[2] > 200 && p[1] > 60 && p[1] < 140 && p[0] < 90) {
                // Adding 0.5 uses pixel centres. The sums give the dot's centroid, checked against
                // the middle within one pixel below.
                sx += x + 0.5, sy += y + 0.5, ++dot;
            } else if (x > 326 && x < 420 && std::abs(y - 200) < 12) {
                // Within the band from x = 327 to 419 at the dot's height, only near-white pixels
                // count as label text.
                label += p[0] > 200 && p[1] > 200 && p[2] > 200;
            } else if (!nearMiddle) {
                // Differences away from the middle and outside the label band are put down to the
                // world clock's city markers.
                ++elsewhere;
            }
        }
    ASSERT_GT(dot, 4) << "no home marker at the middle";
    EXPECT_NEAR(sx / dot, 320.0, 1.0);
    EXPECT_NEAR(sy / dot, 200.0, 1.0);
    EXPECT_GT(label, 20) << "no label right of the home marker";
    EXPECT_GT(elsewhere, 100) << "the world clock's cities in view are marked";
}

}  // namespace

// An image that is a FIFO (nothing ever writes it) is refused as no image at
// once: the render ends and says which file it could not load.
TEST(RenderCommand, FifoGivenAsAnImageDoesNotHang) {
    test::XdgSandbox sandbox;
    const auto fifo = sandbox.root() / "day.jpg";
    // The FIFO gets mode 0600 and no writer is ever opened, so a read that waits for data would
    // never return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto r = runProgram({binPath("orbiscape"), "render", "--size", "16x8", "--set", "day=" + fifo.string(),
                               "--output", (sandbox.root() / "x.png").string()},
                              {}, 60);
    // The hang message treats status -1 from runProgram as a run that did not finish.
    EXPECT_NE(r.status, -1) << "the render hung";
    EXPECT_NE(r.err.find("Could not load texture from " + fifo.string()), std::string::npos) << r.err;
    // The FIFO must still be a FIFO afterwards, neither removed nor replaced by the render.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

}  // namespace orbiscape
