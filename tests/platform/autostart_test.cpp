/*
 * Checks the desktop entries the program writes for itself: how an executable path is quoted for
 * an Exec= line, where the autostart and menu entries go inside an XDG sandbox, and what GLib does
 * with them. Each test builds its sandbox first and, where entries are written, points
 * XDG_DATA_DIRS into it, so desktopEntryPaths and installedMenuEntry only see the sandbox. Launch
 * tests run "gio launch" on the written entries and read back a marker file that a tiny shell
 * script leaves behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/desktop/autostart.h"
#include "support/temp_env.h"

using orbiscape::quoteDesktopExec;
namespace fs = std::filesystem;

TEST(DesktopEntry, ExecQuotingKeepsPathOneArgument) {
    struct Case {
        std::string path, quoted;
    } cases[] = {
        {"/usr/bin/orbiscape", "\"/usr/bin/orbiscape\""},
        {"/home/a b/orbiscape", "\"/home/a b/orbiscape\""},
        {"/x/$HOME/`id`", "\"/x/\\\\$HOME/\\\\`id\\\\`\""},
        {"/x/100%/o", "\"/x/100%%/o\""},
        {"/x/q\"uote", "\"/x/q\\\\\"uote\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
    };
    // Streaming the path makes a failure name the case.
    for (const auto& c : cases) EXPECT_EQ(quoteDesktopExec(c.path), c.quoted) << c.path;
}

// Only Exec= is quoted; TryExec= and Icon= hold the plain path, which shows that each key is
// written in its own way.
TEST(DesktopEntry, WriteThenRemove) {
    orbiscape::test::XdgSandbox sandbox;
    // Without this, a menu entry installed on the host could be found by installedMenuEntry, and
    // then paths.application would never be written, as NoMenuEntryWhereOneIsInstalled shows.
    orbiscape::test::ScopedEnv dataDirs("XDG_DATA_DIRS", (sandbox.root() / "share").string());
    ASSERT_TRUE(orbiscape::writeDesktopEntries("/opt/orbi scape/orbiscape", "/opt/icon.png"));
    auto paths = orbiscape::desktopEntryPaths();
    EXPECT_EQ(paths.autostart, (sandbox.configHome() / "autostart/orbiscape.desktop").string());
    std::string text = orbiscape::test::readFile(paths.autostart);
    EXPECT_NE(text.find("Exec=\"/opt/orbi scape/orbiscape\"\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=/opt/icon.png\n"), std::string::npos);
    EXPECT_NE(text.find("TryExec=/opt/orbi scape/orbiscape\n"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(paths.application));
    orbiscape::removeDesktopEntries();
    EXPECT_FALSE(std::filesystem::exists(paths.autostart));
    EXPECT_FALSE(std::filesystem::exists(paths.application));
}

// The entries GLib reads must start the program, whatever its folder is
// called: GLib loads each entry and runs the program with no argument added.
struct ProgramFolder {
    // Used as the test name, so it must be a plain identifier.
    const char* name;
    // Folder under the sandbox root holding the program; it carries the awkward characters.
    const char* folder;
};

// Lets gtest print the case by its name and not as raw bytes.
void PrintTo(const ProgramFolder& c, std::ostream* os) { *os << c.name; }

class DesktopEntryLaunch : public ::testing::TestWithParam<ProgramFolder> {};

// The script writes $0 and $# to the marker, so "path\n0\n" proves that the entry ran this very
// file, with its path as one argument and nothing added.
TEST_P(DesktopEntryLaunch, GLibStartsTheProgram) {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::ScopedEnv dataDirs("XDG_DATA_DIRS", (sandbox.root() / "share").string());
    const fs::path dir = sandbox.root() / GetParam().folder;
    fs::create_directories(dir);
    const fs::path program = dir / "orbiscape";
    const fs::path marker = sandbox.root() / "started";
    orbiscape::test::writeFile(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$#\" > '" + marker.string() + "'\n");
    // owner_all makes the script executable by its owner.
    fs::permissions(program, fs::perms::owner_all);
    std::string error;
    ASSERT_TRUE(orbiscape::writeDesktopEntries(program.string(), (dir / "icon.png").string(), &error)) << error;

    const auto paths = orbiscape::desktopEntryPaths();
    // Both entries must start the program, the autostart one and the menu one.
    for (const auto& entry : {paths.autostart, paths.application}) {
        // Clears the marker of the previous entry, so a stale file cannot pass.
        fs::remove(marker);
        // gio returns once the program is spawned, so the marker can appear later.
        auto r = orbiscape::test::runProgram({"/usr/bin/gio", "launch", entry}, {}, 20);
        ASSERT_EQ(r.status, 0) << "GLib refused " << entry << ":\n" << orbiscape::test::readFile(entry) << r.err;
        // Polls for at most 100 × 50 ms = 5 s.
        for (int i = 0; i < 100 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the line is written whole
        EXPECT_EQ(orbiscape::test::readFile(marker), program.string() + "\n0\n") << orbiscape::test::readFile(entry);
    }
}

// Cases cover spaces, a percent sign, field codes (%f, %U) that GLib would expand, shell
// characters, quotes, a backslash, a semicolon and a leading space.
INSTANTIATE_TEST_SUITE_P(Folders, DesktopEntryLaunch,
                         ::testing::Values(ProgramFolder{"Plain", "opt"}, ProgramFolder{"Space", "my programs"},
                                           ProgramFolder{"Percent", "100%"}, ProgramFolder{"FieldCode", "a%f%U"},
                                           ProgramFolder{"Dollar", "$HOME"}, ProgramFolder{"Backtick", "`id`"},
                                           ProgramFolder{"DoubleQuote", "say \"hi\""},
                                           ProgramFolder{"SingleQuote", "it's"},
                                           ProgramFolder{"Backslash", "back\\slash"}, ProgramFolder{"Semicolon", "a;b"},
                                           ProgramFolder{"LeadingSpace", " lead"}),
                         [](const ::testing::TestParamInfo<ProgramFolder>& c) { return c.param.name; });

// A path that cannot be one line of an entry is refused, and nothing is
// written: no entry with two Exec= lines.
TEST(DesktopEntry, PathsWithControlCharactersAreRefused) {
    // No XDG_DATA_DIRS is needed here, because nothing may be written at all.
    orbiscape::test::XdgSandbox sandbox;
    const auto paths = orbiscape::desktopEntryPaths();
    // Newline, carriage return, tab and DEL: each one can break or split a line of the entry.
    for (const std::string& bad :
         std::vector<std::string>{"/opt/a\nExec=/bin/evil", "/opt/a\rb", "/opt/tab\there", "/opt/\x7f"}) {
        std::string error;
        EXPECT_FALSE(orbiscape::writeDesktopEntries(bad, "/opt/icon.png", &error));
        EXPECT_FALSE(error.empty());
        // The icon path is checked just like the program path.
        EXPECT_FALSE(orbiscape::writeDesktopEntries("/opt/orbiscape", bad, &error));
        // Neither entry may exist after any refusal.
        EXPECT_FALSE(fs::exists(paths.autostart));
        EXPECT_FALSE(fs::exists(paths.application));
    }
}

// The temporary file is made new: a link planted where the old temporary
// name was, or at the entry itself, never has its target written.
TEST(DesktopEntry, PlantedLinksAreNotFollowed) {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::ScopedEnv dataDirs("XDG_DATA_DIRS", (sandbox.root() / "share").string());
    const auto paths = orbiscape::desktopEntryPaths();
    const fs::path victim = sandbox.root() / "victim";
    orbiscape::test::writeFile(victim, "precious");
    // Folders are made so that the links can be planted before the write.
    fs::create_directories(fs::path(paths.autostart).parent_path());
    fs::create_symlink(victim, paths.autostart + ".tmp");
    fs::create_directories(fs::path(paths.application).parent_path());
    // The menu entry itself is a link to the victim; the write must replace the link, not write
    // through it.
    fs::create_symlink(victim, paths.application);
    ASSERT_TRUE(orbiscape::writeDesktopEntries("/opt/orbiscape", "/opt/icon.png"));
    EXPECT_EQ(orbiscape::test::readFile(victim), "precious");
    // A regular file now stands where the link was.
    EXPECT_FALSE(fs::is_symlink(paths.application));
    EXPECT_NE(orbiscape::test::readFile(paths.application).find("Exec=\"/opt/orbiscape\"\n"), std::string::npos);
    // Only the entry, and possibly the planted link left untouched, may remain; any other
    // temporary name left behind fails the test.
    for (const auto& e : fs::directory_iterator(fs::path(paths.autostart).parent_path()))
        EXPECT_TRUE(e.path() == paths.autostart || e.path() == paths.autostart + ".tmp") << "left: " << e.path();
}

// GLib drops an entry whose TryExec program is gone: after the program is
// removed without /uninstall, no dead entry starts nothing at login.
TEST(DesktopEntry, EntriesVanishWithTheProgram) {
    orbiscape::test::XdgSandbox sandbox;
    orbiscape::test::ScopedEnv dataDirs("XDG_DATA_DIRS", (sandbox.root() / "share").string());
    const fs::path program = sandbox.root() / "opt/orbiscape";
    fs::create_directories(program.parent_path());
    orbiscape::test::writeFile(program, "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_TRUE(orbiscape::writeDesktopEntries(program.string(), "/opt/icon.png"));
    // The program is removed, but the entries stay.
    fs::remove(program);
    const auto paths = orbiscape::desktopEntryPaths();
    for (const auto& entry : {paths.autostart, paths.application}) {
        auto r = orbiscape::test::runProgram({"/usr/bin/gio", "launch", entry}, {}, 20);
        // A nonzero status from gio shows that GLib dropped the entry because of TryExec.
        EXPECT_NE(r.status, 0) << entry << " still loads:\n" << orbiscape::test::readFile(entry);
    }
}

// An installed menu entry (from a package, or beside a relocated program) is
// not hidden by one of ours; the autostart entry is written all the same.
TEST(DesktopEntry, NoMenuEntryWhereOneIsInstalled) {
    struct Case {
        const char* name;
        // Checked through its first character, so "" means none.
        const char* installedUnder;  // relative to the sandbox; empty: none
        bool besideProgram;
    } cases[] = {
        {"none installed", "", false},
        {"in XDG_DATA_DIRS", "share2", false},
        {"beside the program", "", true},
    };
    for (const auto& c : cases) {
        // A fresh sandbox for each case, so no entry from the case before carries over.
        orbiscape::test::XdgSandbox sandbox;
        const fs::path root = sandbox.root();
        // Two data folders, so that an entry in the second one, not only the first, must be found.
        orbiscape::test::ScopedEnv dataDirs("XDG_DATA_DIRS",
                                            (root / "share1").string() + ":" + (root / "share2").string());
        const fs::path program = root / "prefix/bin/orbiscape";
        fs::create_directories(program.parent_path());
        fs::path installed;
        if (*c.installedUnder) installed = root / c.installedUnder / "applications/orbiscape.desktop";
        // For a program in prefix/bin, the folder beside it is prefix/share/applications.
        if (c.besideProgram) installed = root / "prefix/share/applications/orbiscape.desktop";
        if (!installed.empty()) {
            fs::create_directories(installed.parent_path());
            orbiscape::test::writeFile(installed, "[Desktop Entry]\n");
        }
        // installedMenuEntry returns the found path, or an empty string when there is none.
        EXPECT_EQ(orbiscape::installedMenuEntry(program.string()), installed.string()) << c.name;
        ASSERT_TRUE(orbiscape::writeDesktopEntries(program.string(), "/opt/icon.png")) << c.name;
        const auto paths = orbiscape::desktopEntryPaths();
        EXPECT_TRUE(fs::exists(paths.autostart)) << c.name;
        // The menu entry is written only when none is installed.
        EXPECT_EQ(fs::exists(paths.application), installed.empty()) << c.name;
    }
}
