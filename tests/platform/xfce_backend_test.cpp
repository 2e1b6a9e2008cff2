// The XFCE backend against a strict xfconf-query on PATH that keeps its
// properties in a file: like the real one it refuses to set a property that
// does not exist unless told to create it with a type, and it refuses locked
// ones. Each case starts from a channel as xfdesktop leaves it and checks
// every backdrop's style and picture afterwards.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/wallpaper/wallpaper_backend.h"
#include "support/log_capture.h"
#include "support/stub_programs.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

// property -> (type, value)
using Store = std::map<std::string, std::pair<std::string, std::string>>;

// Store: one "property<TAB>type<TAB>value" line each. Locked: one property a line.
const char* kStrictXfconf = R"SH(
store="$XFCONF_STORE"; locked="$XFCONF_LOCKED"
chan=""; prop=""; create=0; type=""; value=""; list=0; set=0
while [ $# -gt 0 ]; do
  case "$1" in
    -c) chan="$2"; shift 2 ;;
    -p) prop="$2"; shift 2 ;;
    -n) create=1; shift ;;
    -t) type="$2"; shift 2 ;;
    -s) value="$2"; set=1; shift 2 ;;
    -l) list=1; shift ;;
    *) echo "xfconf-query: unknown option $1" >&2; exit 2 ;;
  esac
done
[ "$chan" = xfce4-desktop ] || { echo "Channel \"$chan\" does not exist" >&2; exit 1; }
touch "$store"
if [ $list = 1 ]; then cut -f1 "$store" | sort; exit 0; fi
[ $set = 1 ] && [ -n "$prop" ] || { echo "xfconf-query: nothing to do" >&2; exit 2; }
if [ -f "$locked" ] && grep -qxF -- "$prop" "$locked"; then
  echo "Property \"$prop\" is locked" >&2; exit 1
fi
old=$(awk -F '\t' -v p="$prop" '$1 == p { print $2 }' "$store")
if [ -z "$old" ]; then
  [ $create = 1 ] || { echo "Property \"$prop\" does not exist on channel \"$chan\"." >&2; exit 1; }
  [ -n "$type" ] || { echo "When creating a new property, the value type must be specified" >&2; exit 1; }
fi
[ -n "$type" ] || type="$old"
case "$type" in
  int) case "$value" in ''|*[!0-9-]*) echo "Unable to convert \"$value\" to type int" >&2; exit 1 ;; esac ;;
  string) ;;
  *) echo "Unknown type \"$type\"" >&2; exit 1 ;;
esac
awk -F '\t' -v p="$prop" '$1 != p' "$store" > "$store.new"
printf '%s\t%s\t%s\n' "$prop" "$type" "$value" >> "$store.new"
mv "$store.new" "$store"
)SH";

std::string storeText(const Store& store) {
    std::string text;
    for (const auto& [property, typed] : store) text += property + "\t" + typed.first + "\t" + typed.second + "\n";
    return text;
}

Store parseStore(const std::string& text) {
    Store store;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        store[line.substr(0, a)] = {line.substr(a + 1, b - a - 1), line.substr(b + 1)};
    }
    return store;
}

const std::string kOld = "/backdrop/screen0/monitor0";
const std::string kDp = "/backdrop/screen0/monitorDP-1/workspace";
const std::string kHdmi = "/backdrop/screen0/monitorHDMI-A-1/workspace0";
const std::string kEdp = "/backdrop/screen0/monitoreDP-1/workspace0";
const std::string kFile = "/tmp/wall paper/it's \"x\"; echo/current.bmp";
const std::string kBlack = "/opt/orbiscape/images/black.bmp";
const std::string kStale = "/home/u/.local/share/Orbiscape/desktop-1.png";

// What xfdesktop writes on a fresh home: an old-style entry with a picture but
// no style, per-output ones on two workspaces, and one output seen only with
// its colour settings.
const Store kFreshHome = {
    {kOld + "/last-image", {"string", kStale}}, {kDp + "0/last-image", {"string", kStale}},
    {kDp + "0/image-style", {"int", "5"}},      {kDp + "0/color-style", {"int", "0"}},
    {kDp + "1/last-image", {"string", kStale}}, {kHdmi + "/color-style", {"int", "0"}},
    {"/desktop-icons/style", {"int", "2"}},
};

const std::vector<OutputPicture> kOutputs = {
    {"DP-1", "/d/desktop-5-0.png", {0, 0, 2560, 1440, "DP-1"}},
    {"HDMI-A-1", "/d/desktop-5-1.png", {-1024, 0, 0, 768, "HDMI-A-1"}},
    {"eDP-1", "/d/desktop-5-2.png", {2560, 0, 3840, 800, "eDP-1"}},
};

// The store after a request: `before` with these entries laid over it.
Store over(Store before, const Store& changes) {
    for (const auto& [property, typed] : changes) before[property] = typed;
    return before;
}

// Each backdrop folder with a style and, where given, a picture.
Store backdrops(const std::vector<std::pair<std::string, std::string>>& pictures, const std::string& style) {
    Store s;
    for (const auto& [folder, file] : pictures) {
        s[folder + "/image-style"] = {"int", style};
        if (!file.empty()) s[folder + "/last-image"] = {"string", file};
    }
    return s;
}

struct XfceCase {
    std::string name;
    Store before;
    WallpaperRequest request;
    Store after;
    std::vector<std::string> locked = {};
};

std::vector<XfceCase> xfceCases() {
    const std::vector<std::string> every = {kOld, kDp + "0", kDp + "1", kHdmi};
    auto all = [&](const std::string& file, const std::string& style) {
        std::vector<std::pair<std::string, std::string>> p;
        for (const auto& f : every) p.push_back({f, file});
        return backdrops(p, style);
    };
    return {
        {"NamedMonitorsEachGetTheirOwnPart",
         kFreshHome,
         {"/d/desktop-5-0.png", WallpaperMode::Tile, true, 3, -1024, 0, kOutputs},
         over(kFreshHome, backdrops({{kOld, "/d/desktop-5-0.png"},
                                     {kDp + "0", "/d/desktop-5-0.png"},
                                     {kDp + "1", "/d/desktop-5-0.png"},
                                     {kHdmi, "/d/desktop-5-1.png"},
                                     {kEdp, "/d/desktop-5-2.png"}},
                                    "5"))},
        {"UnnamedMonitorsShareTheSpanningPicture",
         kFreshHome,
         {kFile, WallpaperMode::Tile, false, 2},
         over(kFreshHome, all(kFile, "6"))},
        {"BlackInterimPictureIsStretchedEverywhere",
         kFreshHome,
         {kBlack, WallpaperMode::Stretch, false, 2},
         over(kFreshHome, all(kBlack, "3"))},
        {"UninstallLeavesNoPictureShown",
         kFreshHome,
         {"", WallpaperMode::NoPicture, true, 1},
         over(kFreshHome, all("", "0"))},
        {"FreshChannelGetsOneBackdrop",
         {},
         {kFile, WallpaperMode::Tile, false, 1},
         backdrops({{"/backdrop/screen0/monitor0/workspace0", kFile}}, "2")},
        // A refusal does not stop the others from being set; it fails the request.
        {"LockedBackdropFailsButTheOthersAreSet",
         kFreshHome,
         {"", WallpaperMode::NoPicture, true, 1},
         over(kFreshHome, backdrops({{kOld, ""}, {kDp + "0", ""}, {kHdmi, ""}}, "0")),
         {kDp + "1/image-style"}},
    };
}

class XfceBackdrops : public ::testing::TestWithParam<XfceCase> {};

TEST_P(XfceBackdrops, EveryBackdropEndsAsAsked) {
    const XfceCase& c = GetParam();
    test::StubPrograms stubs;
    test::TempDir dir;
    const auto store = dir.path() / "store", locked = dir.path() / "locked";
    test::writeFile(store, storeText(c.before));
    std::string lockedText;
    for (const auto& p : c.locked) lockedText += p + "\n";
    test::writeFile(locked, lockedText);
    stubs.addScript("xfconf-query", kStrictXfconf);
    // Only the stub folder and the basic tools the fake uses.
    test::ScopedEnv path("PATH", stubs.pathValue() + ":/usr/bin:/bin");
    test::ScopedEnv storeEnv("XFCONF_STORE", store.string());
    test::ScopedEnv lockedEnv("XFCONF_LOCKED", locked.string());
    test::LogCapture log;

    const bool ok = makeWallpaperBackend("xfce", "")->apply(c.request);

    EXPECT_EQ(ok, c.locked.empty());
    EXPECT_EQ(parseStore(test::readFile(store)), c.after);
    if (c.locked.empty()) {
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0];
    } else {
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("XFCE (xfconf-query)"), std::string::npos) << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("is locked"), std::string::npos) << log.lines()[0];
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, XfceBackdrops, ::testing::ValuesIn(xfceCases()),
                         [](const ::testing::TestParamInfo<XfceCase>& c) { return c.param.name; });

}  // namespace
}  // namespace orbiscape
