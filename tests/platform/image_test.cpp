// The picture type in memory and its operations, on small pictures whose
// every expected sample is worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image.h"

namespace orbiscape {
namespace {

using Samples = std::vector<int>;

// A picture from its samples, row after row.
Image make(int width, int height, int channels, const Samples& samples) {
    Image image(width, height, channels);
    // The list must hold exactly width × height × channels samples; on a mismatch the test fails,
    // and the loop stops at the shorter of the two so it never writes past either one.
    EXPECT_EQ(samples.size(), image.byteCount());
    for (std::size_t i = 0; i < samples.size() && i < image.byteCount(); ++i)
        image.data()[i] = static_cast<std::uint8_t>(samples[i]);
    return image;
}

// A view's samples, row after row, without the gaps between its rows.
Samples samplesOf(ConstImageView view) {
    // Reads rowBytes() bytes from each row() in turn, so any padding a region's stride leaves
    // between rows is skipped. For example, region {1, 1, 2, 2} of the 4-wide grid yields 2 bytes
    // per row, not 4.
    Samples out;
    for (int y = 0; y < view.height(); ++y)
        for (std::size_t i = 0; i < view.rowBytes(); ++i) out.push_back(view.row(y)[i]);
    return out;
}

// 4 x 3, one channel: each sample 10 x row + column.
Image grid() { return make(4, 3, 1, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}); }

// One clipping case: a test name, a rectangle given as x, y, width, height, and the samples
// expected after clipping.
struct RegionCase {
    const char* name;
    ImageRect rect;
    Samples expected;
};

class ImageRegion : public testing::TestWithParam<RegionCase> {};

TEST_P(ImageRegion, ShowsThePartInsideThePicture) {
    const Image image = grid();
    // region() clips the rectangle to the picture, so every case reads only samples inside the 4 ×
    // 3 grid.
    EXPECT_EQ(samplesOf(image.region(GetParam().rect)), GetParam().expected);
}

// With clipping, {2, 1, 5, 5} keeps only columns 2–3 and rows 1–2, giving 12, 13, 22, 23. {-2, -1,
// 3, 2} covers columns -2 to 0 and rows -1 to 0, so only sample 0 is left. {4, 0, 2, 2} starts at
// x = width, so it is empty, and a zero width is empty too.
INSTANTIATE_TEST_SUITE_P(
    Rects, ImageRegion,
    testing::Values(RegionCase{"Inside", {1, 1, 2, 2}, {11, 12, 21, 22}},
                    RegionCase{"Whole", {0, 0, 4, 3}, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}},
                    RegionCase{"OverTheRightAndBottom", {2, 1, 5, 5}, {12, 13, 22, 23}},
                    RegionCase{"OverTheTopLeft", {-2, -1, 3, 2}, {0}}, RegionCase{"Outside", {4, 0, 2, 2}, {}},
                    RegionCase{"NoWidth", {1, 1, 0, 2}, {}}),
    [](const testing::TestParamInfo<RegionCase>& c) { return std::string(c.param.name); });

TEST(Image, CopiesIntoAndOutOfRegionsWithTheirOwnStrides) {
    const Image source = grid();
    Image canvas(5, 4, 1);
    // Both regions are 2 × 3. Source columns 1–2 (1,2 / 11,12 / 21,22) land in canvas columns 3–4
    // of rows 1–3, and the rest of the canvas stays 0.
    copyPixels(source.region({1, 0, 2, 3}), canvas.region({3, 1, 2, 3}));
    EXPECT_EQ(samplesOf(canvas), (Samples{0, 0, 0, 0,  0,   //
                                          0, 0, 0, 1,  2,   //
                                          0, 0, 0, 11, 12,  //
                                          0, 0, 0, 21, 22}));
    // A copy of a region is a picture of its own, rows back to back.
    const Image crop(source.region({2, 1, 2, 2}));
    // The copied picture stores its rows back to back, unlike the region it came from.
    EXPECT_TRUE(crop.view().continuous());
    EXPECT_EQ(samplesOf(crop), (Samples{12, 13, 22, 23}));
    // Whole views of different sizes (4 × 3 against 5 × 4) cannot be copied and throw.
    EXPECT_THROW(copyPixels(source.view(), canvas.view()), std::invalid_argument);
}

TEST(Image, FillsAndSetsOneChannelOnlyInsideAView) {
    const std::uint8_t grey[] = {7, 8};
    // Every one of the 3 × 2 pixels starts as the two samples 7, 8.
    Image image(3, 2, 2, grey);
    EXPECT_EQ(samplesOf(image), (Samples{7, 8, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8}));
    const std::uint8_t ink[] = {1, 2};
    // Pixels 1 and 2 of row 0 become 1, 2, which are samples 2 to 5.
    fillPixels(image.region({1, 0, 2, 1}), ink);
    // Only channel 1 of pixels 0 and 1 in row 1 changes, which are samples 7 and 9. Channel 0
    // stays 7.
    setChannel(image.region({0, 1, 2, 1}), 1, 255);
    EXPECT_EQ(samplesOf(image), (Samples{7, 8, 1, 2, 1, 2, 7, 255, 7, 255, 7, 8}));
    // A 2-channel picture has channels 0 and 1 only, so channel 2 throws.
    EXPECT_THROW(setChannel(image, 2, 0), std::invalid_argument);
}

TEST(Image, FlipsRowsOfAWholePictureAndOfARegion) {
    Image odd = grid();
    // With three rows, rows 0 and 2 swap and the middle row stays where it is.
    flipRows(odd);
    EXPECT_EQ(samplesOf(odd), (Samples{20, 21, 22, 23, 10, 11, 12, 13, 0, 1, 2, 3}));
    // An even count of rows, in a view whose rows are apart: the columns
    // beside it stay.
    Image even = make(3, 2, 1, {1, 2, 3, 4, 5, 6});
    // Inside columns 1–2, row 0 (2, 3) and row 1 (5, 6) swap places. Column 0 keeps 1 and 4.
    flipRows(even.region({1, 0, 2, 2}));
    EXPECT_EQ(samplesOf(even), (Samples{1, 5, 6, 4, 2, 3}));
}

TEST(Image, ExtractsOneChannel) {
    const Image bgra = make(2, 1, 4, {1, 2, 3, 4, 5, 6, 7, 8});
    // Channel 2 is the third sample of each 4-sample pixel: 3 from the first pixel, 7 from the
    // second.
    EXPECT_EQ(samplesOf(extractChannel(bgra, 2)), (Samples{3, 7}));
    EXPECT_EQ(extractChannel(bgra, 0).channels(), 1);
    // Index 4 is one past the last of four channels.
    EXPECT_THROW(extractChannel(bgra, 4), std::invalid_argument);
}

struct ConvertCase {
    const char* name;
    int from;
    Samples pixel;
    int to;
    bool swap;
    Samples expected;
};

class ImageConvert : public testing::TestWithParam<ConvertCase> {};

TEST_P(ImageConvert, MapsEveryPixel) {
    const ConvertCase& c = GetParam();
    // Two pixels, the second the first plus one, so an offset shows.
    Samples samples = c.pixel;
    // A pixel of 10, 20, 30, 40 becomes the pair 10, 20, 30, 40, 11, 21, 31, 41.
    for (int v : c.pixel) samples.push_back(v + 1);
    Samples expected = c.expected;
    // The second pixel's expected samples are the first's plus one, except for a 255 alpha added
    // when the source had fewer than 4 channels. For example, BgrToBgra expects 11, 21, 31, 255.
    for (int v : c.expected) expected.push_back(v == 255 && c.to == 4 && c.from != 4 ? 255 : v + 1);
    // When a conversion adds an alpha channel, it takes the last argument, 255. When swap is true,
    // the first three channels are reversed, so 10, 20, 30, 40 becomes 30, 20, 10, 40.
    const Image converted = convertChannels(make(2, 1, c.from, samples), c.to, c.swap, 255);
    ASSERT_EQ(converted.channels(), c.to);
    EXPECT_EQ(samplesOf(converted), expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageConvert,
                         testing::Values(ConvertCase{"BgraToBgr", 4, {10, 20, 30, 40}, 3, false, {10, 20, 30}},
                                         ConvertCase{"BgraToRgb", 4, {10, 20, 30, 40}, 3, true, {30, 20, 10}},
                                         ConvertCase{"BgraToRgba", 4, {10, 20, 30, 40}, 4, true, {30, 20, 10, 40}},
                                         ConvertCase{"BgrToBgra", 3, {10, 20, 30}, 4, false, {10, 20, 30, 255}},
                                         ConvertCase{"RgbToBgr", 3, {10, 20, 30}, 3, true, {30, 20, 10}},
                                         ConvertCase{"GreyToBgr", 1, {10}, 3, false, {10, 10, 10}},
                                         ConvertCase{"GreyToBgra", 1, {10}, 4, false, {10, 10, 10, 255}}),
                         [](const testing::TestParamInfo<ConvertCase>& c) { return std::string(c.param.name); });

struct ResizeCase {
    const char* name;
    ResizeFilter filter;
    int width, height;
    Samples samples;
    int toWidth, toHeight;
    Samples expected;
};

class ImageResize : public testing::TestWithParam<ResizeCase> {};

TEST_P(ImageResize, GivesTheWorkedOutSamples) {
    const ResizeCase& c = GetParam();
    // Every resize case uses a single channel, so the expected samples are one per pixel.
    const Image resized = resizePixels(make(c.width, c.height, 1, c.samples), c.toWidth, c.toHeight, c.filter);
    ASSERT_EQ(resized.width(), c.toWidth);
    ASSERT_EQ(resized.height(), c.toHeight);
    EXPECT_EQ(samplesOf(resized), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Filters, ImageResize,
                         testing::Values(
                             // Each source pixel becomes a 2 x 2 block.
                             ResizeCase{"NearestDoubles",
                                        ResizeFilter::Nearest,
                                        2,
                                        2,
                                        {1, 2, 3, 4},
                                        4,
                                        4,
                                        {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
                             // Every other pixel, the one under each centre.
                             ResizeCase{"NearestHalves", ResizeFilter::Nearest, 4, 1, {1, 2, 3, 4}, 2, 1, {2, 4}},
                             // Centres at -0.25, 0.25, 0.75, 1.25 source pixels; the ends hold.
                             ResizeCase{"LinearEnlarges", ResizeFilter::Linear, 2, 1, {0, 100}, 4, 1, {0, 25, 75, 100}},
                             ResizeCase{"LinearDown", ResizeFilter::Linear, 1, 2, {0, 100}, 1, 4, {0, 25, 75, 100}},
                             // Half-way between two pixels of a gradient, both ways.
                             ResizeCase{"LinearBothWays",
                                        ResizeFilter::Linear,
                                        2,
                                        2,
                                        {0, 40, 80, 120},
                                        3,
                                        3,
                                        {0, 20, 40, 40, 60, 80, 80, 100, 120}},
                             // 2 x 2 blocks averaged; 0.5 rounds up.
                             ResizeCase{
                                 "AreaHalves", ResizeFilter::Area, 4, 2, {0, 0, 10, 20, 0, 2, 30, 40}, 2, 1, {1, 25}},
                             // Three to two: each target pixel takes one and a half source pixels.
                             ResizeCase{"AreaThreeToTwo", ResizeFilter::Area, 3, 1, {0, 30, 90}, 2, 1, {10, 70}},
                             ResizeCase{"SameSizeCopies", ResizeFilter::Area, 2, 1, {5, 6}, 2, 1, {5, 6}}),
                         [](const testing::TestParamInfo<ResizeCase>& c) { return std::string(c.param.name); });

TEST(Image, ResizeKeepsChannelsApart) {
    const Image bgr = make(2, 1, 3, {0, 100, 200, 100, 0, 250});
    const Image half = resizePixels(bgr, 1, 1, ResizeFilter::Area);
    // Each channel is averaged on its own: (0 + 100) / 2 = 50, (100 + 0) / 2 = 50, and (200 + 250)
    // / 2 = 225.
    EXPECT_EQ(samplesOf(half), (Samples{50, 50, 225}));
    // A target width of 0 throws, whatever the filter.
    EXPECT_THROW(resizePixels(bgr, 0, 1, ResizeFilter::Linear), std::invalid_argument);
}

}  // namespace
}  // namespace orbiscape
