/*
 * Draws place markers onto a rendered picture: a coloured dot for each place and a white,
 * black-outlined label, optionally with its local time. The font file is found through fontconfig
 * once per process; a FreeType face is opened for each layout and each draw. layout projects every
 * mark to canvas points, reserves a box around each dot, then gives each label the first of four
 * positions that lies inside the canvas and clear of reserved boxes. draw repeats that layout,
 * renders each label into coverage masks with a spread halo, blends them into the picture's B, G,
 * R, A bytes, and draws the dots last.
 */
#include "places/place_overlay.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "places/local_time.h"

namespace orbiscape {

namespace {

// A font file may hold several faces; index picks one.
struct FontFile {
    std::string path;
    int index = 0;
};

// The desktop's bold sans-serif face, looked up once per process.
const FontFile& labelFontFile() {
    static FontFile file;
    static std::once_flag once;
    // If fontconfig cannot load its configuration, path stays empty and LabelFont reports itself
    // unusable, so no labels are drawn.
    std::call_once(once, [] {
        FcConfig* config = FcInitLoadConfigAndFonts();
        if (!config) return;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:weight=bold"));
        // Both substitutions run before matching so the pattern gets fontconfig's configured and
        // default values.
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            FcChar8* path = nullptr;
            // The string belongs to the match pattern, so it is copied before the pattern is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
                file.path = reinterpret_cast<const char*>(path);
            FcPatternGetInteger(match, FC_INDEX, 0, &file.index);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    });
    return file;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<char32_t> codePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the count of continuation bytes: 0xC3 one, 0xE2 two, 0xF0 three; any
        // byte below 0xC0 stands alone.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // A sequence cut short by the end of the text falls back to the lone byte.
        if (i + extra >= text.size()) extra = 0;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) extra = 0;
        // "é" is C3 A9: 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
        char32_t c = extra == 3 ? b & 0x07u : extra == 2 ? b & 0x0Fu : extra == 1 ? b & 0x1Fu : b;
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        out.push_back(c);
        i += 1 + static_cast<size_t>(extra);
    }
    return out;
}

// One face at one pixel size, for one drawing: FreeType objects are not
// shared between threads.
class LabelFont {
public:
    explicit LabelFont(int pixelSize) {
        const FontFile& file = labelFontFile();
        // When FreeType initialises but the face fails, library_ is still set and freed by the
        // destructor.
        if (file.path.empty() || FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Face(library_, file.path.c_str(), file.index, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
        // Metrics are 26.6 fixed point, so >>6 gives pixels; the descender is negative, hence the
        // negation.
        ascent_ = static_cast<int>(face_->size->metrics.ascender >> 6);
        descent_ = static_cast<int>(-(face_->size->metrics.descender >> 6));
    }
    ~LabelFont() {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    LabelFont(const LabelFont&) = delete;
    LabelFont& operator=(const LabelFont&) = delete;

    bool usable() const { return face_ != nullptr; }
    int ascent() const { return ascent_; }
    int height() const { return ascent_ + descent_; }

    int width(const std::string& text) const {
        if (!face_) return 0;
        long advance = 0;
        for (char32_t c : codePoints(text))
            if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0) advance += face_->glyph->advance.x;
        // Rounded up to whole pixels: an advance sum of 650 (10.16 px) gives 11.
        return static_cast<int>((advance + 63) >> 6);
    }

    // The text's coverage, antialiased, into a w x h mask at (x, baseline).
    void render(const std::string& text, std::vector<std::uint8_t>& mask, int w, int h, int x, int baseline) const {
        if (!face_) return;
        // The pen moves in 26.6 units so fractional advances accumulate without rounding each
        // glyph.
        long pen = static_cast<long>(x) << 6;
        for (char32_t c : codePoints(text)) {
            if (FT_Load_Char(face_, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face_->glyph;
            const FT_Bitmap& b = g->bitmap;
            const int gx = static_cast<int>(pen >> 6) + g->bitmap_left, gy = baseline - g->bitmap_top;
            for (unsigned row = 0; row < b.rows; ++row) {
                const int y = gy + static_cast<int>(row);
                if (y < 0 || y >= h) continue;
                for (unsigned col = 0; col < b.width; ++col) {
                    const int px = gx + static_cast<int>(col);
                    if (px < 0 || px >= w) continue;
                    std::uint8_t& m = mask[static_cast<size_t>(y) * w + px];
                    // Taking the maximum keeps overlapping glyph edges from adding up past full
                    // coverage.
                    m = std::max(m, b.buffer[row * b.pitch + col]);
                }
            }
            pen += g->advance.x;
        }
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    int ascent_ = 0;
    int descent_ = 0;
};

struct Colour {
    std::uint8_t r, g, b;
};
// Colours are given as RGB; blend writes them in B, G, R order.
constexpr Colour kHomeColour{255, 96, 48};
constexpr Colour kMarkColour{255, 214, 64};
constexpr Colour kTextColour{255, 255, 255};
constexpr Colour kOutlineColour{0, 0, 0};

// Blends a colour over one pixel with coverage a (0..1).
void blend(const PictureView& picture, int x, int y, Colour c, double a) {
    // Zero coverage and pixels outside the picture are skipped, so callers may draw past the
    // edges.
    if (a <= 0.0 || x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
    std::uint8_t* p = picture.pixels + static_cast<size_t>(y) * picture.stride + static_cast<size_t>(x) * 4;
    const double keep = 1.0 - a;
    p[0] = static_cast<std::uint8_t>(std::lround(c.b * a + p[0] * keep));
    p[1] = static_cast<std::uint8_t>(std::lround(c.g * a + p[1] * keep));
    p[2] = static_cast<std::uint8_t>(std::lround(c.r * a + p[2] * keep));
    // Alpha moves toward opaque by the same coverage as the colour.
    p[3] = static_cast<std::uint8_t>(std::lround(255.0 * a + p[3] * keep));
}

// An antialiased disc of radius r with an outline of width w, centred at
// (cx, cy) in frame pixels.
void drawDot(const PictureView& picture, double cx, double cy, double r, double w, Colour fill) {
    const double outer = r + w;
    // The square around the outer circle, padded by one pixel.
    for (int y = static_cast<int>(std::floor(cy - outer - 1)); y <= static_cast<int>(std::ceil(cy + outer + 1)); ++y)
        for (int x = static_cast<int>(std::floor(cx - outer - 1)); x <= static_cast<int>(std::ceil(cx + outer + 1));
             ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Coverage ramps over one pixel at each edge: for r 3, a pixel centre at distance 3.5
            // gets 0 fill and at 2.5 gets 1. The outline disc is drawn first and the fill over it.
            blend(picture, x, y, kOutlineColour, 0.85 * std::clamp(outer + 0.5 - d, 0.0, 1.0));
            blend(picture, x, y, fill, std::clamp(r + 0.5 - d, 0.0, 1.0));
        }
}

struct Box {
    int left, top, right, bottom;
    // Edges are half-open, so boxes that only touch do not meet.
    bool meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// Size 15 gives lround(2.14), an outline of 2; size 9 gives 1.
int outlineWidth(int pixelSize) { return std::max(1, static_cast<int>(std::lround(pixelSize / 7.0))); }
// Size 15 gives a radius of about 3.33; small sizes never go below 2.
double dotRadius(int pixelSize) { return std::max(2.0, pixelSize / 4.5); }

bool samePlace(const PlaceMark& a, const PlaceMark& b) {
    // Within 0.01 degree in both coordinates counts as the same spot.
    return std::abs(a.latitude - b.latitude) < 0.01 && std::abs(a.longitude - b.longitude) < 0.01;
}

}  // namespace

// The first mark of a spot wins, so the ranking rests on the order placeOverlay passes in.
PlaceOverlay::PlaceOverlay(std::vector<PlaceMark> marks, bool localTimes) : localTimes_(localTimes) {
    // A place named twice (home among the markers, a city of the world clock)
    // is drawn once, with its first, higher-ranked mark.
    for (auto& m : marks)
        if (std::none_of(marks_.begin(), marks_.end(), [&](const PlaceMark& kept) { return samePlace(kept, m); }))
            marks_.push_back(std::move(m));
}

std::string markLabel(const PlaceMark& mark, const std::tm& utc, bool localTimes) {
    // An empty name gives no label, and layout then leaves the dot unlabelled.
    if (mark.name.empty()) return {};
    std::string text = mark.name;
    if (localTimes) {
        const std::string time = localTimeText(mark.timeZone, utc);
        if (!time.empty()) text += " " + time;
    }
    return text;
}

int labelPixelSize(int frameWidth, int frameHeight) {
    const double side = std::min(frameWidth, frameHeight);
    // 15 px on a 1080-pixel short side, scaled: a 720 short side gives 10, never below 9.
    return std::max(9, static_cast<int>(std::lround(15.0 * side / 1080.0)));
}

std::vector<MarkPlacement> PlaceOverlay::layout(const RenderParams& params, int frameWidth, int frameHeight) const {
    std::vector<MarkPlacement> placed;
    const int W = canvasWidthOf(params, frameWidth), H = canvasHeightOf(params, frameHeight);
    const int size = labelPixelSize(frameWidth, frameHeight);
    const int outline = outlineWidth(size);
    const double radius = dotRadius(size);
    // projectToCanvas may give no point or several for one mark; each becomes its own placement
    // carrying the mark's index, unlabelled so far.
    for (size_t i = 0; i < marks_.size(); ++i)
        for (const CanvasPoint& p : projectToCanvas(params, W, H, marks_[i].latitude, marks_[i].longitude))
            placed.push_back({i, p, false, {}, 0, 0, 0, 0});

    std::vector<Box> taken;
    // Half-width of a dot's reserved box: radius 3.33 and outline 2 give 4 + 2 = 6, a box 13
    // pixels square.
    const int reach = static_cast<int>(std::ceil(radius)) + outline;
    for (const auto& m : placed)
        taken.push_back({static_cast<int>(m.dot.x) - reach, static_cast<int>(m.dot.y) - reach,
                         static_cast<int>(m.dot.x) + reach + 1, static_cast<int>(m.dot.y) + reach + 1});

    LabelFont font(size);
    // Without a font the dots are still placed, just with no labels.
    if (!font.usable()) return placed;
    const int gap = std::max(2, size / 4);
    for (size_t k = 0; k < placed.size(); ++k) {
        MarkPlacement& m = placed[k];
        m.text = markLabel(marks_[m.mark], params.date, localTimes_);
        if (m.text.empty()) continue;
        // Room for the outline on both sides of the text.
        const int w = font.width(m.text) + 2 * outline, h = font.height() + 2 * outline;
        const int x = static_cast<int>(std::lround(m.dot.x)), y = static_cast<int>(std::lround(m.dot.y));
        const int side = reach + gap;
        // Right of the dot, left of it, above, below: the first that is free.
        const Box candidates[] = {{x + side, y - h / 2, x + side + w, y - h / 2 + h},
                                  {x - side - w, y - h / 2, x - side, y - h / 2 + h},
                                  {x - w / 2, y - side - h, x - w / 2 + w, y - side},
                                  {x - w / 2, y + side, x - w / 2 + w, y + side + h}};
        for (const Box& c : candidates) {
            if (c.left < 0 || c.top < 0 || c.right > W || c.bottom > H) continue;
            bool free = true;
            for (size_t t = 0; t < taken.size() && free; ++t)
                if (t != k && c.meets(taken[t])) free = false;
            if (!free) continue;
            m.labelled = true;
            m.left = c.left;
            m.top = c.top;
            m.right = c.right;
            m.bottom = c.bottom;
            taken.push_back(c);
            break;
        }
    }
    return placed;
}

void PlaceOverlay::draw(const PictureView& picture, const RenderParams& params) const {
    if (marks_.empty() || !picture.pixels || picture.width <= 0 || picture.height <= 0) return;
    // The same layout as any other caller gets, so drawn labels sit where layout reported them.
    const std::vector<MarkPlacement> placed = layout(params, picture.width, picture.height);
    const int size = labelPixelSize(picture.width, picture.height);
    const int outline = outlineWidth(size);
    const double radius = dotRadius(size);
    const int ox = params.canvasOffsetX, oy = params.canvasOffsetY;
    LabelFont font(size);
    for (const MarkPlacement& m : placed) {
        if (!m.labelled || !font.usable()) continue;
        const int w = m.right - m.left, h = m.bottom - m.top;
        std::vector<std::uint8_t> text(static_cast<size_t>(w) * h, 0), halo(text.size(), 0);
        // The outline margin on the left and top, with the baseline one ascent below it.
        font.render(m.text, text, w, h, outline, outline + font.ascent());
        // The outline: the text's coverage spread over a disc of its width.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t best = 0;
                for (int dy = -outline; dy <= outline; ++dy)
                    for (int dx = -outline; dx <= outline; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        // dx²+dy² up to o²+o gives a slightly fuller disc than o² alone: for an
                        // outline of 2, offset (1, 2) is in and (2, 2) is out.
                        if (dx * dx + dy * dy > outline * outline + outline || sx < 0 || sy < 0 || sx >= w || sy >= h)
                            continue;
                        best = std::max(best, text[static_cast<size_t>(sy) * w + sx]);
                    }
                halo[static_cast<size_t>(y) * w + x] = best;
            }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                // Layout works in canvas coordinates; the canvas offset moves them into the
                // picture.
                const int px = m.left + x - ox, py = m.top + y - oy;
                blend(picture, px, py, kOutlineColour, 0.8 * halo[i] / 255.0);
                blend(picture, px, py, kTextColour, text[i] / 255.0);
            }
    }
    // Dots are drawn after every label so a label touching another mark never hides its dot.
    for (const MarkPlacement& m : placed)
        drawDot(picture, m.dot.x - ox, m.dot.y - oy, radius, outline, marks_[m.mark].home ? kHomeColour : kMarkColour);
}

}  // namespace orbiscape
