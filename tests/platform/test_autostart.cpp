/*
 * Tests the desktop-entry helpers. quoteDesktopExec must turn any executable path into a single
 * quoted Exec argument. writeDesktopEntries and removeDesktopEntries must create and delete both
 * the autostart entry and the application entry inside an XdgSandbox.
 */
#include <gtest/gtest.h>

#include "platform/autostart.h"
#include "support/temp_env.h"

using orbiscape::quoteDesktopExec;

// In the real strings, a `$`, a backtick or a double quote gets two backslashes in front and a
// backslash becomes four, because the C++ literals double every backslash again. `%` becomes `%%`.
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
    for (const auto& c : cases) EXPECT_EQ(quoteDesktopExec(c.path), c.quoted) << c.path;
}

TEST(DesktopEntry, WriteThenRemove) {
    orbiscape::test::XdgSandbox sandbox;
    ASSERT_TRUE(orbiscape::writeDesktopEntries("/opt/orbi scape/orbiscape", "/opt/icon.png"));
    auto paths = orbiscape::desktopEntryPaths();
    // The autostart entry lands under the sandbox's config home, so the path follows the XDG
    // folders rather than a fixed home path.
    EXPECT_EQ(paths.autostart, (sandbox.configHome() / "autostart/orbiscape.desktop").string());
    std::string text = orbiscape::test::readFile(paths.autostart);
    // The space in the folder name stays inside one quoted Exec value.
    EXPECT_NE(text.find("Exec=\"/opt/orbi scape/orbiscape\"\n"), std::string::npos);
    EXPECT_NE(text.find("Icon=/opt/icon.png\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(paths.application));
    orbiscape::removeDesktopEntries();
    EXPECT_FALSE(std::filesystem::exists(paths.autostart));
    EXPECT_FALSE(std::filesystem::exists(paths.application));
}
