// The checked assignments of the settings command, where a rule is more than
// a range: the refusal states the rule it applied.
#include <gtest/gtest.h>

#include "settings/setting_fields.h"

namespace orbiscape {
namespace {

TEST(SettingFields, AWallpaperCommandNeedsTheFilesPlace) {
    const SettingField* field = FindSettingField("WallpaperCommand");
    ASSERT_NE(field, nullptr);
    const struct {
        const char* value;
        bool accepted;
    } cases[] = {
        {"feh --bg-{mode} {file}", true},
        {"setwall {file}", true},
        {"setwall --file={file} {permanent}", true},
        {"", true},  // no command: the setter is chosen some other way
        {"feh --bg-tile", false},
        {"feh --bg-{mode}", false},
        {"setwall {File}", false},
    };
    for (const auto& c : cases) {
        AppSettings settings = AppSettings::defaults();
        settings.WallpaperCommand = "before {file}";
        const auto refusal = field->assign(settings, c.value);
        EXPECT_EQ(!refusal, c.accepted) << c.value;
        EXPECT_EQ(settings.WallpaperCommand, c.accepted ? c.value : "before {file}") << c.value;
        if (refusal) {
            // The message asks for what the rule asks for, no more.
            EXPECT_NE(refusal->find("with {file} (and {mode} or {permanent} where wanted)"), std::string::npos)
                << *refusal;
        }
    }
}

}  // namespace
}  // namespace orbiscape
