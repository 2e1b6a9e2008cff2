// The star table file: a whole table loads, anything else gives no stars and a
// line naming the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "renderer/star_catalog.h"
#include "support/log_capture.h"
#include "support/temp_env.h"

namespace orbiscape {
namespace {

namespace fs = std::filesystem;

// Gives every record its own right ascension, declination and magnitude (magnitude cycling 1 to
// 11), so a shifted, dropped or swapped record makes the byte comparison in WrittenTableLoadsBack
// fail.
std::vector<StarVertex> someStars() {
    std::vector<StarVertex> stars(kStarCount);
    for (std::size_t i = 0; i < stars.size(); ++i) stars[i] = starVertex(i * 0.003, -80.0 + i * 0.001, 1.0 + i % 11);
    return stars;
}

// Right ascension 0 points along +z, 90 along +x and declination 90 along +y, all at length 30000;
// at declination -90 the right ascension no longer matters, so 270 still lands on -y.
TEST(StarCatalog, VertexDirections) {
    const struct {
        double ra, dec;
        float x, y, z;
    } cases[] = {
        {0, 0, 0, 0, 30000},    {90, 0, 30000, 0, 0},     {0, 90, 0, 30000, 0},
        {-90, 0, -30000, 0, 0}, {270, -90, 0, -30000, 0},
    };
    for (const auto& c : cases) {
        const StarVertex v = starVertex(c.ra, c.dec, 4.5);
        EXPECT_NEAR(v.x, c.x, 0.01f) << c.ra << " " << c.dec;
        EXPECT_NEAR(v.y, c.y, 0.01f) << c.ra << " " << c.dec;
        EXPECT_NEAR(v.z, c.z, 0.01f) << c.ra << " " << c.dec;
        EXPECT_EQ(v.magnitude, 4.5f);
    }
}

TEST(StarCatalog, WrittenTableLoadsBack) {
    test::TempDir dir;
    const std::vector<StarVertex> stars = someStars();
    ASSERT_TRUE(writeStarCatalog(dir.path() / kStarCatalogFileName, stars));
    // A written table has exactly kStarCount records, so its size must equal kStarCatalogBytes.
    EXPECT_EQ(fs::file_size(dir.path() / kStarCatalogFileName), kStarCatalogBytes);
    test::LogCapture log;
    const std::vector<StarVertex> back = loadStarCatalog(dir.path());
    ASSERT_EQ(back.size(), stars.size());
    EXPECT_EQ(std::memcmp(back.data(), stars.data(), kStarCatalogBytes), 0);
    // A whole table loads without a log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST(StarCatalog, DamagedTablesGiveNoStars) {
    const std::string whole = [] {
        const std::vector<StarVertex> s = someStars();
        return std::string(reinterpret_cast<const char*>(s.data()), kStarCatalogBytes);
    }();
    std::string withNan = whole;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Puts a NaN 4 bytes into record 500 (offset 16 × 500 + 4), so the size stays right and only
    // the value check can refuse the table.
    std::memcpy(withNan.data() + 16 * 500 + 4, &nan, sizeof nan);
    const struct {
        const char* what;
        std::optional<std::string> bytes;
    } cases[] = {
        {"missing", std::nullopt},
        {"empty", std::string()},
        {"cut short", whole.substr(0, whole.size() - 16)},
        {"one star too many", whole + std::string(16, '\0')},
        {"not a number", withNan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        if (c.bytes) test::writeFile(dir.path() / kStarCatalogFileName, *c.bytes);
        test::LogCapture log;
        EXPECT_TRUE(loadStarCatalog(dir.path()).empty());
        // Every damaged case, including the missing file, must give exactly one Warning from
        // "render" that names the file's full path.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogLevel::Warning);
        EXPECT_EQ(log.entries()[0].component, "render");
        EXPECT_NE(log.lines()[0].find((dir.path() / kStarCatalogFileName).string()), std::string::npos);
    }
}

}  // namespace
}  // namespace orbiscape
