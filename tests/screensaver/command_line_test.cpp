/*
 * Checks the screensaver's argument handling. parseWindowId turns a window id string into a number
 * or rejects it. parseSaverCommandLine combines the arguments with the value of
 * XSCREENSAVER_WINDOW into a SaverOptions target, window id, preview flag and configure flag, or
 * returns false with a message in its error string. Each test is a table of cases run through one
 * loop.
 */
#include <gtest/gtest.h>

#include "screensaver/command_line.h"

using orbiscape::parseSaverCommandLine;
using orbiscape::parseWindowId;
using orbiscape::SaverOptions;
using orbiscape::SaverTarget;

// Only plain decimal or 0x/0X hexadecimal is accepted; zero, signs, leading spaces, trailing junk,
// overflow and values above 0x1fffffff are rejected, so 0x1fffffff passes and 0x20000000 fails.
TEST(SaverWindowId, DecimalAndHexOnly) {
    struct Case {
        const char* text;
        bool ok;
        unsigned long id;
    } cases[] = {
        {"4194311", true, 4194311},
        {"0x400007", true, 0x400007},
        {"0X1A", true, 0x1a},
        {"0", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"12ab", false, 0},
        {"-5", false, 0},
        {"0x1fffffff", true, 0x1fffffff},
        {"0x20000000", false, 0},
        {"99999999999999999999", false, 0},
        {" 42", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at 7 rather than 0, so a success that never wrote the id would show for every ok
        // case, none of which expects 7.
        unsigned long id = 7;
        EXPECT_EQ(parseWindowId(c.text, id), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}

// An explicit window-id option beats the environment variable, which in turn beats --root, and an
// empty variable counts as unset; the case "x/py" shows that an argument merely containing "/p"
// sets preview.
TEST(SaverCommandLine, Targets) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        SaverTarget target;
        unsigned long id;
        bool preview;
    } cases[] = {
        {{}, nullptr, SaverTarget::OwnWindow, 0, false},
        {{"-window"}, nullptr, SaverTarget::OwnWindow, 0, false},
        {{"/s"}, nullptr, SaverTarget::OwnWindow, 0, false},
        {{"-root"}, nullptr, SaverTarget::Root, 0, false},
        {{"--root"}, nullptr, SaverTarget::Root, 0, false},
        {{"-window-id", "0x2a"}, nullptr, SaverTarget::Window, 42, false},
        {{"--window-id", "77"}, nullptr, SaverTarget::Window, 77, false},
        // xscreensaver names its window in the environment and still passes --root.
        {{"--root"}, "0x300001", SaverTarget::Window, 0x300001, false},
        {{}, "123", SaverTarget::Window, 123, false},
        {{}, "", SaverTarget::OwnWindow, 0, false},
        {{"-window-id", "5"}, "0x300001", SaverTarget::Window, 5, false},
        // "/p" anywhere marks the preview; a window id may follow it.
        {{"/p"}, nullptr, SaverTarget::OwnWindow, 0, true},
        {{"/p", "4660"}, nullptr, SaverTarget::Window, 4660, true},
        {{"-window-id", "9", "/p"}, nullptr, SaverTarget::Window, 9, true},
        {{"x/py"}, nullptr, SaverTarget::OwnWindow, 0, true},
    };
    for (const auto& c : cases) {
        SaverOptions o;
        std::string error;
        ASSERT_TRUE(parseSaverCommandLine(c.args, c.env, o, error)) << error;
        EXPECT_EQ(o.target, c.target) << testing::PrintToString(c.args);
        EXPECT_EQ(o.windowId, c.id) << testing::PrintToString(c.args);
        EXPECT_EQ(o.preview, c.preview) << testing::PrintToString(c.args);
        // No case here asks for configuration, so the flag must stay false throughout.
        EXPECT_FALSE(o.configure);
    }
}

// Lower or upper case /c, with or without a ":number" suffix, and -config all set configure.
TEST(SaverCommandLine, ConfigurationRequest) {
    for (std::vector<std::string> args : {std::vector<std::string>{"/c"}, {"/c:1234"}, {"/C"}, {"-config"}}) {
        SaverOptions o;
        std::string error;
        ASSERT_TRUE(parseSaverCommandLine(args, nullptr, o, error));
        EXPECT_TRUE(o.configure) << args[0];
    }
}

TEST(SaverCommandLine, UsageErrorsSayWhat) {
    struct Case {
        std::vector<std::string> args;
        const char* env;
        const char* says;
    } cases[] = {
        {{"-window-id"}, nullptr, "needs a window id"},
        {{"-window-id", "zz"}, nullptr, "bad window id: zz"},
        {{"-window-id", "0"}, nullptr, "bad window id: 0"},
        {{}, "junk", "XSCREENSAVER_WINDOW"},
        {{"--fullscreen"}, nullptr, "unknown option: --fullscreen"},
    };
    for (const auto& c : cases) {
        SaverOptions o;
        std::string error;
        EXPECT_FALSE(parseSaverCommandLine(c.args, c.env, o, error)) << testing::PrintToString(c.args);
        // Each failure leaves a single-line message naming the bad input; the empty variable
        // passing in Targets while "junk" fails here shows that only a non-empty, unparsable value
        // is an error.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}
