#include "tools/imageprep/seasons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace orbiscape::imageprep {

namespace {

// The broad colour lives on a coarse grid of about 0.7 degrees: finer than
// any snow line the sources show, coarse enough to carry no detail of its own.
constexpr int kGridWidth = 512;
constexpr int kGridHeight = 256;

float smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float latitudeOfRow(int y, int rows) {
    return 90.0f - (static_cast<float>(y) + 0.5f) * 180.0f / static_cast<float>(rows);
}

// How much a broad colour reads as snow or ice: white and grey. Sand is bright
// but yellow, forest and sea are dark.
float snowShare(const cv::Vec3f& bgr) {
    const float lo = std::min({bgr[0], bgr[1], bgr[2]});
    const float hi = std::max({bgr[0], bgr[1], bgr[2]});
    return std::clamp((lo - 120.0f) / 80.0f, 0.0f, 1.0f) * std::clamp(1.0f - (hi - lo - 15.0f) / 45.0f, 0.0f, 1.0f);
}

cv::Mat toGrid(const cv::Mat& image) {
    cv::Mat grid;
    cv::resize(image, grid, cv::Size(kGridWidth, kGridHeight), 0, 0, cv::INTER_AREA);
    cv::Mat f;
    grid.convertTo(f, CV_32F);
    return f;
}

// Lowest height (m) of winter snow at a latitude, at the height of winter:
// near sea level in Tierra del Fuego, under 1000 m in the Southern Alps and
// southern Andes, high in the dry subtropical Andes.
float winterSnowLine(float absLatitude) {
    static constexpr std::array<std::array<float, 2>, 7> kLine = {{{15.0f, 5000.0f},
                                                                   {25.0f, 3800.0f},
                                                                   {33.0f, 2000.0f},
                                                                   {40.0f, 900.0f},
                                                                   {45.0f, 600.0f},
                                                                   {55.0f, 200.0f},
                                                                   {90.0f, 0.0f}}};
    if (absLatitude <= kLine.front()[0]) return kLine.front()[1];
    for (std::size_t i = 1; i < kLine.size(); ++i) {
        if (absLatitude <= kLine[i][0]) {
            const float t = (absLatitude - kLine[i - 1][0]) / (kLine[i][0] - kLine[i - 1][0]);
            return kLine[i - 1][1] + t * (kLine[i][1] - kLine[i - 1][1]);
        }
    }
    return 0.0f;
}

// Lowest height of snow that outlasts the summer: high peaks and glaciers.
float summerSnowLine(float absLatitude) {
    return std::max(800.0f, 5400.0f - 70.0f * std::max(0.0f, absLatitude - 15.0f));
}

// Fits colour ≈ A · [b g r 1] from the snow-free map to the mosaic over the
// cells both show as snow-free land.
cv::Mat fitPalette(const cv::Mat& from, const cv::Mat& to, const cv::Mat& water) {
    std::vector<float> rowsIn, rowsOut;
    for (int y = 0; y < from.rows; ++y) {
        const float lat = latitudeOfRow(y, from.rows);
        if (std::abs(lat) > 65.0f) continue;
        for (int x = 0; x < from.cols; ++x) {
            const cv::Vec3f a = from.at<cv::Vec3f>(y, x), b = to.at<cv::Vec3f>(y, x);
            if (water.at<float>(y, x) > 0.05f || snowShare(a) > 0.02f || snowShare(b) > 0.02f) continue;
            rowsIn.insert(rowsIn.end(), {a[0], a[1], a[2], 1.0f});
            rowsOut.insert(rowsOut.end(), {b[0], b[1], b[2]});
        }
    }
    const int n = static_cast<int>(rowsOut.size() / 3);
    cv::Mat a(n, 4, CV_32F, rowsIn.data());
    cv::Mat b(n, 3, CV_32F, rowsOut.data());
    cv::Mat coefficients;  // 4 x 3
    if (n < 16 || !cv::solve(a, b, coefficients, cv::DECOMP_QR)) {
        coefficients = cv::Mat::zeros(4, 3, CV_32F);
        for (int c = 0; c < 3; ++c) coefficients.at<float>(c, c) = 1.0f;
    }
    return coefficients;
}

cv::Vec3f applyPalette(const cv::Mat& coefficients, const cv::Vec3f& c) {
    cv::Vec3f out;
    for (int k = 0; k < 3; ++k) {
        out[k] = coefficients.at<float>(0, k) * c[0] + coefficients.at<float>(1, k) * c[1] +
                 coefficients.at<float>(2, k) * c[2] + coefficients.at<float>(3, k);
    }
    return out;
}

}  // namespace

// The winter picture is the north's February and the south's summer; May is
// itself; the snow-free map stands for the northern summer. The south borrows
// the north's months half a year on, except that no source shows its winter:
// snow is laid on its mountains by height and latitude.
SeasonMix seasonMix(int month, bool southern) {
    static constexpr std::array<SeasonMix, 12> kNorth = {{
        {0.9f, 0.1f, 0.0f, 0.0f},  // January
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.85f, 0.15f, 0.0f, 0.0f},
        {0.45f, 0.55f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f},  // May
        {0.0f, 0.35f, 0.65f, 0.0f},
        {0.0f, 0.1f, 0.9f, 0.0f},  // July
        {0.0f, 0.0f, 1.0f, 0.0f},
        {0.0f, 0.2f, 0.8f, 0.0f},
        {0.0f, 0.6f, 0.4f, 0.0f},
        {0.35f, 0.65f, 0.0f, 0.0f},  // November
        {0.8f, 0.2f, 0.0f, 0.0f},
    }};
    static constexpr std::array<SeasonMix, 12> kSouth = {{
        {1.0f, 0.0f, 0.0f, 0.0f},  // January: high summer, as the winter picture shows the south
        {1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, 0.5f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.1f},  // May
        {0.0f, 1.0f, 0.0f, 0.6f},
        {0.0f, 1.0f, 0.0f, 1.0f},  // July
        {0.0f, 1.0f, 0.0f, 1.0f},
        {0.0f, 1.0f, 0.0f, 0.75f},
        {0.4f, 0.6f, 0.0f, 0.35f},
        {0.8f, 0.2f, 0.0f, 0.1f},  // November
        {1.0f, 0.0f, 0.0f, 0.0f},
    }};
    const int index = std::clamp(month, 1, 12) - 1;
    return southern ? kSouth[static_cast<std::size_t>(index)] : kNorth[static_cast<std::size_t>(index)];
}

bool SeasonalDay::isWinterItself(int month) {
    const SeasonMix north = seasonMix(month, false), south = seasonMix(month, true);
    return north.winter == 1.0f && south.winter == 1.0f && north.addedSnow == 0.0f && south.addedSnow == 0.0f;
}

SeasonalDay::SeasonalDay(const SeasonSources& sources) : winter_(sources.winter) {
    cv::GaussianBlur(255 - sources.water, land_, cv::Size(5, 5), 0);  // soft coast, as the topographic set's
    snow_.create(winter_.size(), CV_8U);
    for (int y = 0; y < winter_.rows; ++y) {
        const cv::Vec3b* in = winter_.ptr<cv::Vec3b>(y);
        uchar* out = snow_.ptr<uchar>(y);
        for (int x = 0; x < winter_.cols; ++x) out[x] = cv::saturate_cast<uchar>(255.0f * snowShare(cv::Vec3f(in[x])));
    }

    lowWinter_ = toGrid(sources.winter);
    lowMay_ = toGrid(sources.may);
    const cv::Mat lowFree = toGrid(sources.snowFree);
    lowWater_ = toGrid(sources.water) / 255.0f;
    cv::Mat lowHeight = toGrid(sources.elevation);
    if (lowHeight.channels() == 3) cv::cvtColor(lowHeight, lowHeight, cv::COLOR_BGR2GRAY);
    lowHeight *= kMetresPerElevationLevel;

    const cv::Mat palette = fitPalette(lowFree, lowMay_, lowWater_);

    // Where snow lies in a southern winter, by height and latitude, at full
    // size: mountain snow follows the ridges.
    cv::Mat heightFull;
    cv::Mat grey = sources.elevation;
    if (grey.channels() == 3) cv::cvtColor(grey, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, heightFull, winter_.size(), 0, 0, cv::INTER_LINEAR);
    winterSnow_ = cv::Mat::zeros(winter_.size(), CV_8U);
    for (int y = winter_.rows / 2; y < winter_.rows; ++y) {
        const float line = winterSnowLine(std::abs(latitudeOfRow(y, winter_.rows)));
        const uchar* h = heightFull.ptr<uchar>(y);
        uchar* out = winterSnow_.ptr<uchar>(y);
        for (int x = 0; x < winter_.cols; ++x) {
            const float metres = static_cast<float>(h[x]) * static_cast<float>(kMetresPerElevationLevel);
            out[x] = cv::saturate_cast<uchar>(255.0f * smoothstep(line, line + 800.0f, metres));
        }
    }

    // The snow-free map's relief at full size, without its broad colour:
    // what ground shows where snow melts.
    cv::Mat freeFull;
    cv::resize(sources.snowFree, freeFull, winter_.size(), 0, 0, cv::INTER_LINEAR);
    freeFull.convertTo(freeFull, CV_32F);
    cv::transform(freeFull, freeFull, palette.t());
    cv::Mat freeBroad;
    cv::resize(toGrid(freeFull), freeBroad, winter_.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat relief = freeFull - freeBroad;
    relief.convertTo(freeRelief_, CV_16SC3);

    // The colour of lying snow, as the winter picture shows it on land.
    cv::Vec3f snowSum(0, 0, 0);
    float snowCells = 0;
    for (int y = 0; y < kGridHeight; ++y) {
        for (int x = 0; x < kGridWidth; ++x) {
            const cv::Vec3f c = lowWinter_.at<cv::Vec3f>(y, x);
            if (lowWater_.at<float>(y, x) < 0.05f && snowShare(c) > 0.95f) {
                snowSum += c;
                ++snowCells;
            }
        }
    }
    snowColour_ = snowCells > 0 ? snowSum / snowCells : cv::Vec3f(235, 235, 235);

    // Summer: May where it shows no snow; where it does, the snow-free map in
    // the mosaic's palette, except on ice that lasts the year and high peaks.
    // Far north, where May is still bare and brown, summer is green: the map
    // takes over from May there too.
    lowSummer_.create(kGridHeight, kGridWidth, CV_32FC3);
    for (int y = 0; y < kGridHeight; ++y) {
        const float lat = latitudeOfRow(y, kGridHeight);
        const float northern = smoothstep(40.0f, 55.0f, lat);
        for (int x = 0; x < kGridWidth; ++x) {
            const cv::Vec3f may = lowMay_.at<cv::Vec3f>(y, x);
            const cv::Vec3f free = lowFree.at<cv::Vec3f>(y, x);
            const float height = lowHeight.at<float>(y, x);
            const float maySnow = snowShare(may);
            const float lasting = std::max(
                snowShare(free), std::min(maySnow, smoothstep(summerSnowLine(std::abs(lat)),
                                                              summerSnowLine(std::abs(lat)) + 600.0f, height)));
            const float replace = std::max(maySnow, northern) * (1.0f - lasting);
            lowSummer_.at<cv::Vec3f>(y, x) = may * (1.0f - replace) + applyPalette(palette, free) * replace;
        }
    }
}

cv::Mat SeasonalDay::month(int month) const {
    const SeasonMix north = seasonMix(month, false);
    const SeasonMix south = seasonMix(month, true);
    // On the coarse grid: the month's broad colour, and how much of the
    // winter's snow it melts.
    cv::Mat target(kGridHeight, kGridWidth, CV_32FC3);
    cv::Mat melt(kGridHeight, kGridWidth, CV_32F);
    for (int y = 0; y < kGridHeight; ++y) {
        // Each hemisphere in its own season, blended across the tropics.
        const float n = smoothstep(-12.0f, 12.0f, latitudeOfRow(y, kGridHeight));
        const SeasonMix mix{n * north.winter + (1 - n) * south.winter, n * north.may + (1 - n) * south.may,
                            n * north.snowFree + (1 - n) * south.snowFree,
                            n * north.addedSnow + (1 - n) * south.addedSnow};
        for (int x = 0; x < kGridWidth; ++x) {
            const cv::Vec3f w = lowWinter_.at<cv::Vec3f>(y, x);
            cv::Vec3f t =
                w * mix.winter + lowMay_.at<cv::Vec3f>(y, x) * mix.may + lowSummer_.at<cv::Vec3f>(y, x) * mix.snowFree;
            // Water keeps the winter picture's colour.
            const float water = lowWater_.at<float>(y, x);
            target.at<cv::Vec3f>(y, x) = t * (1.0f - water) + w * water;
            melt.at<float>(y, x) =
                (1.0f - mix.winter) * std::clamp(1.0f - snowShare(t) / std::max(snowShare(w), 0.05f), 0.0f, 1.0f);
        }
    }
    // Smoothed, so that no grid cell shows; the change where nothing changes
    // stays exactly zero.
    cv::Mat change = target - lowWinter_;
    cv::GaussianBlur(change, change, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
    cv::GaussianBlur(target, target, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);
    cv::GaussianBlur(melt, melt, cv::Size(5, 5), 1.0, 1.0, cv::BORDER_REPLICATE);

    // Full size, sampling the grid as a bilinear enlargement would; columns
    // wrap around the date line.
    const int width = winter_.cols, height = winter_.rows;
    struct Tap {
        int a, b;
        float t;
    };
    auto taps = [](int count, int cells, bool wrap) {
        std::vector<Tap> out(static_cast<std::size_t>(count));
        const float scale = static_cast<float>(cells) / static_cast<float>(count);
        for (int i = 0; i < count; ++i) {
            const float g = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
            int a = static_cast<int>(std::floor(g));
            const float t = g - static_cast<float>(a);
            int b = a + 1;
            if (wrap) {
                a = (a + cells) % cells;
                b = b % cells;
            } else {
                a = std::clamp(a, 0, cells - 1);
                b = std::clamp(b, 0, cells - 1);
            }
            out[static_cast<std::size_t>(i)] = {a, b, t};
        }
        return out;
    };
    const std::vector<Tap> columns = taps(width, kGridWidth, true);
    const std::vector<Tap> rows = taps(height, kGridHeight, false);

    cv::Mat out(winter_.size(), CV_8UC3);
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const float n = smoothstep(-12.0f, 12.0f, latitudeOfRow(y, height));
            const float addedSnow = n * north.addedSnow + (1 - n) * south.addedSnow;
            const uchar* winterSnow = winterSnow_.ptr<uchar>(y);
            const Tap& r = rows[static_cast<std::size_t>(y)];
            const cv::Vec3f* c0 = change.ptr<cv::Vec3f>(r.a);
            const cv::Vec3f* c1 = change.ptr<cv::Vec3f>(r.b);
            const cv::Vec3f* t0 = target.ptr<cv::Vec3f>(r.a);
            const cv::Vec3f* t1 = target.ptr<cv::Vec3f>(r.b);
            const float* m0 = melt.ptr<float>(r.a);
            const float* m1 = melt.ptr<float>(r.b);
            const cv::Vec3b* in = winter_.ptr<cv::Vec3b>(y);
            const uchar* land = land_.ptr<uchar>(y);
            const uchar* snow = snow_.ptr<uchar>(y);
            const cv::Vec3s* relief = freeRelief_.ptr<cv::Vec3s>(y);
            cv::Vec3b* o = out.ptr<cv::Vec3b>(y);
            for (int x = 0; x < width; ++x) {
                const Tap& c = columns[static_cast<std::size_t>(x)];
                const float l = land[x] / 255.0f;
                if (l <= 0.0f) {
                    o[x] = in[x];
                    continue;
                }
                auto lerp2 = [&](const auto* p0, const auto* p1) {
                    const auto top = p0[c.a] * (1.0f - c.t) + p0[c.b] * c.t;
                    const auto bottom = p1[c.a] * (1.0f - c.t) + p1[c.b] * c.t;
                    return top * (1.0f - r.t) + bottom * r.t;
                };
                const cv::Vec3f ch = lerp2(c0, c1);
                const cv::Vec3f tg = lerp2(t0, t1);
                const float m = lerp2(m0, m1);
                // The winter pixel moved to the month's broad colour; where
                // its snow melts, the snow-free ground's relief instead.
                const cv::Vec3f base = cv::Vec3f(in[x]) + ch * l;
                const cv::Vec3f ground = tg + cv::Vec3f(relief[x]);
                const float a = m * (snow[x] / 255.0f) * l;
                cv::Vec3f v = base * (1.0f - a) + ground * a;
                // Snow laid where no source shows it keeps some of the relief.
                const float s = addedSnow * (winterSnow[x] / 255.0f) * l;
                if (s > 0.0f) {
                    const cv::Vec3f rock = cv::Vec3f(in[x]) - (tg - ch);
                    v = v * (1.0f - s) + (snowColour_ + rock) * s;
                }
                o[x] = cv::Vec3b(cv::saturate_cast<uchar>(v[0]), cv::saturate_cast<uchar>(v[1]),
                                 cv::saturate_cast<uchar>(v[2]));
            }
        }
    });
    return out;
}

}  // namespace orbiscape::imageprep
