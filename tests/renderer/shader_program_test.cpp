// The GLSL texts and the program objects, built on a real Mesa context.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/astronomy.h"
#include "renderer/atmosphere_program.h"
#include "renderer/earth_program.h"
#include "renderer/matrix.h"
#include "renderer/render_params.h"
#include "renderer/shader_program.h"
#include "renderer/shaders/earth_shader_source.h"
#include "renderer/star_buffer.h"
#include "renderer/texture_set.h"
#include "renderer/universe_program.h"
#include "support/gl_test_context.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

using test::GlTestContext;
using test::LogCapture;

// Fixture for the tests that need GL: each test gets its own context through the gl member, and a
// fatal failure in SetUp stops the test body, so no GL call below runs without a context.
class ShaderProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << "no EGL context on Mesa"; }
    // Lives as long as the test; a test that releases the context must make it current again
    // before any later GL call, as FailureIsLatchedForGood does.
    GlTestContext gl;
};

// Every variant of the surface program compiles, links and validates, and
// exposes exactly the inputs its variant uses.
TEST_F(ShaderProgramTest, EverySurfaceVariantBuildsWithItsInputs) {
    // The four expectation flags are compared with glGetUniformLocation against -1; a linker drops
    // uniforms that no stage reads, so a false flag means the variant's text must not read that
    // name at all.
    struct Case {
        EarthVariant variant;
        bool camera;       // v3CameraPos in use
        bool wavelength;   // v3InvWavelength in use
        bool sunAltitude;  // u_ra in use
        bool mask;         // u_TextureMask in use
    };
    // Checked row by row, u_ra is expected in exactly the rows where v3InvWavelength is not, and
    // v3InvWavelength only appears in rows that also expect v3CameraPos.
    const Case cases[] = {
        {{false, false, false, false}, false, false, true, false},
        {{false, false, true, false}, false, false, true, false},
        {{false, true, false, true}, false, false, true, false},  // flat ignores atmosphere and mask
        {{true, false, false, false}, false, false, true, false},
        {{true, false, true, true}, true, false, true, true},
        {{true, true, false, false}, true, true, false, false},
        {{true, true, true, false}, true, true, false, false},
        {{true, true, false, true}, true, true, false, true},
        {{true, true, true, true}, true, true, false, true},
    };
    for (const Case& c : cases) {
        // The first 80 characters of the fragment text hold its #version and #define lines, so a
        // failure report shows which variant was being built.
        SCOPED_TRACE(earthFragmentSource(c.variant).substr(0, 80));
        // Used only for its compile and link helpers; the test deletes the program and both
        // shaders itself at the end of each pass.
        ShaderProgram holder;
        GLuint vs = holder.compileShader(GL_VERTEX_SHADER, earthVertexSource(c.variant));
        GLuint fs = holder.compileShader(GL_FRAGMENT_SHADER, earthFragmentSource(c.variant));
        // A zero handle is how a failed compile is reported; stopping here keeps a zero shader out
        // of linkProgram.
        ASSERT_NE(vs, 0u);
        ASSERT_NE(fs, 0u);
        GLuint program = holder.linkProgram(vs, fs);
        ASSERT_NE(program, 0u);
        EXPECT_TRUE(ShaderProgram::validateProgram(program));
        EXPECT_EQ(glGetUniformLocation(program, "v3CameraPos") != -1, c.camera);
        EXPECT_EQ(glGetUniformLocation(program, "v3InvWavelength") != -1, c.wavelength);
        EXPECT_EQ(glGetUniformLocation(program, "u_ra") != -1, c.sunAltitude);
        EXPECT_EQ(glGetUniformLocation(program, "u_TextureMask") != -1, c.mask);
        // Both vertex attributes must survive in every variant, whatever uniforms it drops.
        EXPECT_NE(glGetAttribLocation(program, "a_Position"), -1);
        EXPECT_NE(glGetAttribLocation(program, "a_texCoord"), -1);
        glDeleteProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
    }
}

// The #version line, then the lines the program puts after it up to the first
// line of the file's own text.
std::vector<std::string> headLines(const std::string& source) {
    // The first line is always kept, whatever it is; after it only lines beginning with "#define "
    // are collected and the first other line ends the list.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < source.size()) {
        const std::size_t end = source.find('\n', start);
        std::string line = source.substr(start, end - start);
        // rfind with position 0 can only match at the very start, so it is a prefix test: "#define
        // FLAT 1" is kept, a line such as "uniform ..." stops the scan.
        if (!lines.empty() && line.rfind("#define ", 0) != 0) break;
        lines.push_back(std::move(line));
        // Skips past the newline itself so the next line starts on its first character.
        start = end + 1;
    }
    return lines;
}

TEST(EarthShaderSource, HeadLinesFollowTheVariant) {
    struct Case {
        EarthVariant variant;
        std::vector<std::string> vertex, fragment;
    };
    // In every row the fragment text gets a u_simpleShadows define, as a literal true or false,
    // straight after #version, while the vertex text never does; the whole vectors are compared,
    // so an extra, missing or reordered define fails the case.
    const Case cases[] = {
        {{false, true, false, true},
         {"#version 120", "#define FLAT 1"},
         {"#version 120", "#define u_simpleShadows false", "#define FLAT 1"}},
        {{true, true, false, true},
         {"#version 120", "#define ATMOSPHERE 1", "#define SUNREFLECTION 1"},
         {"#version 120", "#define u_simpleShadows false", "#define ATMOSPHERE 1", "#define SUNREFLECTION 1"}},
        {{true, false, true, false}, {"#version 120"}, {"#version 120", "#define u_simpleShadows true"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(headLines(earthVertexSource(c.variant)), c.vertex);
        EXPECT_EQ(headLines(earthFragmentSource(c.variant)), c.fragment);
    }
}

TEST_F(ShaderProgramTest, AtmosphereBuildsOnceWithItsLogTexts) {
    // Constructed before prepare so it collects the build lines from the first one.
    LogCapture capture;
    AtmosphereProgram program;
    RenderParams params;
    params.projection = Projection::Globe;
    ASSERT_TRUE(program.prepare(params));
    const std::vector<std::string> expected = {"render: Compiling atmosphere vertex shader...",
                                               "render: Compiling atmosphere fragment shader...",
                                               "render: Linking atmosphere program...", "render: Linking done."};
    EXPECT_EQ(capture.lines(), expected);
    GLuint built = program.program();
    EXPECT_NE(built, 0u);
    EXPECT_NE(program.vpMatrixLocation(), -1);

    // Neither of these changes should rebuild: the same handle must come back and not one further
    // log line may appear.
    params.atmosphere = false;
    params.cloudfactor = 10;
    ASSERT_TRUE(program.prepare(params));
    EXPECT_EQ(program.program(), built);
    EXPECT_EQ(capture.lines().size(), expected.size());
    // After release the handle reads 0, which is what FailureIsLatchedForGood also checks on a
    // failed program.
    program.releaseProgram();
    EXPECT_EQ(program.program(), 0u);
}

// Only the stages whose variant changed are rebuilt, then the program relinked.
TEST_F(ShaderProgramTest, SurfaceRebuildsOnlyTheStagesItsVariantChanges) {
    LogCapture capture;
    // Declared before the program that receives their addresses, so they are destroyed after it.
    TextureSet textures;
    SunPosition sun;
    EarthProgram program(&textures, &sun);
    const std::vector<std::string> both = {"render: Compiling vertex shader...", "render: Compiling fragment shader...",
                                           "render: Linking program...", "render: Linking done."};
    const std::vector<std::string> fragment = {"render: Compiling fragment shader...", "render: Linking program...",
                                               "render: Linking done."};
    // texts is the exact list of log lines a step adds; an empty list means prepare must reuse the
    // program it already has.
    struct Step {
        const char* what;
        Projection projection;
        bool atmosphere;
        int cloudfactor;
        bool simpleShadows;
        std::vector<std::string> texts;
    } steps[] = {
        {"flat map", Projection::Flat, true, 90, false, both},
        {"globe with atmosphere", Projection::Globe, true, 90, false, both},
        {"only the cloud factor", Projection::Globe, true, 40, false, {}},
        {"simple shadows", Projection::Globe, true, 40, true, fragment},
        {"atmosphere off", Projection::Globe, false, 40, true, both},
        {"the same again", Projection::Globe, false, 40, true, {}},
    };
    // Starts at 0 so the first step, which builds, counts as a change of handle.
    GLuint lastProgram = 0;
    for (const Step& step : steps) {
        // Only the lines added by this step are compared, counted from this index.
        size_t before = capture.lines().size();
        RenderParams params;
        params.projection = step.projection;
        params.atmosphere = step.atmosphere;
        params.cloudfactor = step.cloudfactor;
        params.simpleShadows = step.simpleShadows;
        params.mask = "mask.jpg";
        ASSERT_TRUE(program.prepare(params)) << step.what;
        auto lines = capture.lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()), step.texts)
            << step.what;
        // A new handle appears exactly when the step logged a build; e.g. "only the cloud factor"
        // logs nothing and must keep the handle, while "simple shadows" logs the fragment lines
        // and must get a new one.
        EXPECT_EQ(program.program() != lastProgram, !step.texts.empty()) << step.what;
        lastProgram = program.program();
        // Checked on reuse steps too: prepare leaves its program current whether or not it
        // rebuilt.
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), lastProgram) << "the new program is made current";
    }
    // The flat variant has no camera, light or wavelengths.
    RenderParams flat;
    ASSERT_TRUE(program.prepare(flat));
    // -1 is what GL reports for a uniform absent from the linked program.
    EXPECT_EQ(program.cameraPosLocation(), -1);
    EXPECT_EQ(program.lightPosLocation(), -1);
    EXPECT_EQ(program.invWavelengthLocation(), -1);
    program.releaseProgram();
}

// Unlike the other two programs, a successful universe build adds no log line at all.
TEST_F(ShaderProgramTest, UniverseBuildsSilently) {
    LogCapture capture;
    UniverseProgram program;
    ASSERT_TRUE(program.prepare(RenderParams{}));
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_NE(program.positionLocation(), -1);
    EXPECT_NE(program.mvpMatrixLocation(), -1);
    program.releaseProgram();
}

// Without a current context no shader object can be made: every stage fails,
// the failure is latched, and later calls fail at once without a word.
TEST_F(ShaderProgramTest, FailureIsLatchedForGood) {
    // prepare is called through the concrete type, so each case carries a factory and a lambda
    // that casts back to it.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ShaderProgram>()> make;
        std::function<bool(ShaderProgram&, const RenderParams&)> prepare;
        std::vector<std::string> texts;
    };
    // Both stages are attempted even after the vertex stage fails, and one "Compile failed!" line
    // closes each list; only the universe lists lack the "Compiling ..." lines.
    const std::vector<Case> cases = {
        {"atmosphere",
         [] { return std::make_unique<AtmosphereProgram>(); },
         [](ShaderProgram& p, const RenderParams& r) { return static_cast<AtmosphereProgram&>(p).prepare(r); },
         {"render: Compiling atmosphere vertex shader...", "render: Could not create shader!",
          "render: Compiling atmosphere vertex shader failed!", "render: Compiling atmosphere fragment shader...",
          "render: Could not create shader!", "render: Compiling atmosphere fragment shader failed!",
          "render: Compile failed!"}},
        {"earth",
         [] { return std::make_unique<EarthProgram>(nullptr, nullptr); },
         [](ShaderProgram& p, const RenderParams& r) { return static_cast<EarthProgram&>(p).prepare(r); },
         {"render: Compiling vertex shader...", "render: Could not create shader!",
          "render: Compiling vertex shader failed!", "render: Compiling fragment shader...",
          "render: Could not create shader!", "render: Compiling fragment shader failed!", "render: Compile failed!"}},
        {"universe",
         [] { return std::make_unique<UniverseProgram>(); },
         [](ShaderProgram& p, const RenderParams& r) { return static_cast<UniverseProgram&>(p).prepare(r); },
         {"render: Could not create shader!", "render: Compiling universe vertex shader failed!",
          "render: Could not create shader!", "render: Compiling universe fragment shader failed!",
          "render: Compile failed!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture inside the loop so each case starts with no lines.
        LogCapture capture;
        auto program = c.make();
        RenderParams params;
        params.projection = Projection::Globe;
        // prepare runs with no current context; the context is made current again straight after
        // so the checks and later cases have one.
        gl.releaseCurrent();
        EXPECT_FALSE(c.prepare(*program, params));
        gl.makeCurrent();
        EXPECT_EQ(capture.lines(), c.texts);
        EXPECT_TRUE(program->failed());
        EXPECT_FALSE(program->failedStage().empty());

        // A projection and simple-shadow change that would force a rebuild in the previous test;
        // here it must still fail with no new log line and a zero handle.
        params.projection = Projection::Flat;
        params.simpleShadows = true;
        EXPECT_FALSE(c.prepare(*program, params));
        EXPECT_EQ(capture.lines().size(), c.texts.size());
        EXPECT_EQ(program->program(), 0u);
    }
}

TEST(StarPointSize, FollowsWidthAndLargeStars) {
    struct Case {
        int width;
        int largeStars;
        float size;
    };
    // Width 1024 is the step: 1023 gets the smaller sizes, and 1920 and 460 show the size stays
    // flat on each side, e.g. 1920 without large stars gives 2.0 as 1024 does.
    for (const Case& c : {Case{1024, 1, 5.0f}, Case{1024, 0, 2.0f}, Case{1023, 1, 2.5f}, Case{1023, 0, 1.5f},
                          Case{1920, 0, 2.0f}, Case{460, 1, 2.5f}}) {
        RenderParams params;
        params.width = c.width;
        params.largeStars = c.largeStars;
        // An exact float compare; 5, 2, 2.5 and 1.5 are exact in binary.
        EXPECT_EQ(starPointSize(params), c.size) << c.width << " " << c.largeStars;
    }
}

// Draws one star at the centre of a 9 x 9 frame and returns the frame.
std::vector<std::uint8_t> drawOneStar(GlTestContext& gl, UniverseProgram& program, const RenderParams& params,
                                      float magnitude) {
    // With the identity matrix set below, the star at the origin lands on the middle pixel (4, 4)
    // of this 9 x 9 frame.
    EXPECT_TRUE(gl.bindFramebuffer(9, 9));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Lets the vertex shader set the point size; without it GL would use its fixed point size and
    // the size tests would not see starPointSize.
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // Four floats per star, as in the catalogue table; the magnitude goes in the fourth.
    const float star[4] = {0.0f, 0.0f, 0.0f, magnitude};
    StarBuffer buffer;
    buffer.upload(star, 1);
    EXPECT_TRUE(program.prepare(params));
    program.useProgram();
    buffer.bind(program.positionLocation());
    program.setUniverseUniforms(params);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(program.mvpMatrixLocation(), 1, GL_FALSE, identity);
    buffer.draw();
    auto pixels = gl.readPixels();
    // The pixels have been read back already, so the buffer can go before the frame is returned.
    buffer.release();
    return pixels;
}

// Brightness against magnitude with the default cut-offs: white up to 2.4, then
// a factor 2.5 per step of m.
TEST_F(ShaderProgramTest, StarBrightnessFollowsMagnitude) {
    UniverseProgram program;
    RenderParams params;
    params.width = 9;
    struct Case {
        float magnitude;
        double value;
    };
    for (const Case& c : {Case{-1.44f, 1.0}, Case{2.4f, 1.0}, Case{4.0f, 0.8453}, Case{6.0f, 0.4502},
                          Case{8.0f, 0.1647}, Case{10.0f, 0.0456}}) {
        auto pixels = drawOneStar(gl, program, params, c.magnitude);
        // RGBA rows of 9 pixels: row 4, column 4 starts at byte (4 * 9 + 4) * 4 = 160; centre - 4
        // is the red byte of pixel (3, 4).
        const size_t centre = (4 * 9 + 4) * 4;
        // The tolerance of 1.01 on the 0 to 255 scale allows one step of rounding in the
        // framebuffer.
        EXPECT_NEAR(pixels[centre], c.value * 255.0, 1.01) << "magnitude " << c.magnitude;
        EXPECT_EQ(pixels[centre + 3], 255);
        EXPECT_EQ(pixels[centre - 4], 0) << "a 1.5 pixel point covers one pixel";
    }
    // Raising the lower cut-off by 0.25 moves full white one magnitude fainter.
    params.magMin = 125;
    // 3.4 is one magnitude fainter than 2.4, the default white limit given above.
    EXPECT_NEAR(drawOneStar(gl, program, params, 3.4f)[(4 * 9 + 4) * 4], 255, 1);
    program.releaseProgram();
}

TEST_F(ShaderProgramTest, StarPointSizeReachesTheRasteriser) {
    UniverseProgram program;
    RenderParams params;
    params.width = 1024;
    params.largeStars = true;
    auto pixels = drawOneStar(gl, program, params, 0.0f);
    int lit = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] > 0;
    // Width 1024 with large stars gives a point size of 5 per the table above: a 5 x 5 square of
    // 25 pixels.
    EXPECT_EQ(lit, 25);
    program.releaseProgram();
}

// The shipped star catalogue's table (four floats a star), empty when missing.
std::vector<float> shippedStarTable() {
    // Opening at the end makes tellg the file size; the read then restarts from byte 0.
    std::ifstream in(std::string(ORBISCAPE_IMAGES_DIR) + "/stars.bin", std::ios::binary | std::ios::ate);
    if (!in) return {};
    // Bytes beyond the last whole float are dropped by the integer division.
    std::vector<float> table(static_cast<std::size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size() * sizeof(float)));
    return table;
}

// The catalogue through a narrow view: skipping the runs of stars outside it
// leaves the picture as it is and sends only a small part of the table.
TEST_F(ShaderProgramTest, StarsOutsideTheViewAreSkippedWithoutChangingThePicture) {
    const std::vector<float> table = shippedStarTable();
    ASSERT_FALSE(table.empty()) << "run scripts/fetch-data.sh first";
    const std::size_t count = table.size() / 4;
    // The skip test only means something with a large table: with 100001 stars, fewer than 20000
    // may be sent.
    ASSERT_GT(count, 100000u);

    UniverseProgram program;
    RenderParams params;
    params.width = 160;
    ASSERT_TRUE(program.prepare(params));
    StarBuffer buffer;
    buffer.upload(table.data(), count);
    struct View {
        float tilt, turn;
    };
    // The last view turns 359 degrees, one short of a full turn.
    for (const View v : {View{30, 0}, View{-60, 123}, View{88, 40}, View{0, 359}}) {
        float projection[16], view[16], model[16], pv[16], mvp[16];
        // A narrow frustum: 0.88 wide by 0.5 high at the near plane, an aspect of 1.76, close to
        // 160 / 90.
        matrixFrustum(projection, -0.44f, 0.44f, -0.25f, 0.25f, 1.0f, 100000.0f);
        const float eye[3] = {0, 0, 10}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
        matrixLookAt(view, eye, centre, up);
        matrixIdentity(model);
        matrixRotate(model, model, v.tilt, 1, 0, 0);
        matrixRotate(model, model, v.turn, 0, 1, 0);
        matrixMultiply(pv, projection, view);
        matrixMultiply(mvp, pv, model);
        std::vector<std::uint8_t> frames[2];
        // Pass 0 sends every star; pass 1 gives the buffer the matrix so it can skip runs outside
        // the view, and the two frames must match byte for byte.
        for (int culled = 0; culled < 2; ++culled) {
            ASSERT_TRUE(gl.bindFramebuffer(160, 90));
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
            glEnable(GL_DEPTH_TEST);
            program.useProgram();
            buffer.bind(program.positionLocation());
            program.setUniverseUniforms(params);
            glUniformMatrix4fv(program.mvpMatrixLocation(), 1, GL_FALSE, mvp);
            if (culled)
                buffer.draw(mvp);
            else
                buffer.draw();
            frames[culled] = gl.readPixels();
        }
        EXPECT_EQ(frames[0], frames[1]) << "tilt " << v.tilt << " turn " << v.turn;
        // Fewer than a fifth of the stars may be sent through this narrow view.
        EXPECT_LT(buffer.lastDrawn(), count / 5) << "tilt " << v.tilt << " turn " << v.turn;
        int lit = 0;
        // Counts red bytes over 30 so faint noise does not count as a star.
        for (size_t i = 0; i < frames[1].size(); i += 4) lit += frames[1][i] > 30;
        EXPECT_GT(lit, 3) << "some stars in view";
    }
    buffer.release();
    program.releaseProgram();
}

// A frame drawn in bands, each sent only the stars of its own strip, makes up
// the picture of the whole frame, for a fraction of the stars each.
TEST_F(ShaderProgramTest, BandsGetTheStarsOfTheirStripAndMakeUpTheWholePicture) {
    const std::vector<float> table = shippedStarTable();
    ASSERT_FALSE(table.empty()) << "run scripts/fetch-data.sh first";
    const std::size_t count = table.size() / 4;

    UniverseProgram program;
    RenderParams params;
    params.width = 160;
    ASSERT_TRUE(program.prepare(params));
    StarBuffer buffer;
    buffer.upload(table.data(), count);
    float projection[16], view[16], model[16], pv[16], mvp[16];
    // Twice the width and height of the previous frustum.
    matrixFrustum(projection, -0.88f, 0.88f, -0.5f, 0.5f, 1.0f, 100000.0f);
    const float eye[3] = {0, 0, 10}, centre[3] = {0, 0, 0}, up[3] = {0, 1, 0};
    matrixLookAt(view, eye, centre, up);
    matrixIdentity(model);
    matrixRotate(model, model, 30, 1, 0, 0);
    matrixMultiply(pv, projection, view);
    matrixMultiply(mvp, pv, model);
    constexpr int kWidth = 160, kHeight = 90, kBand = 30;
    // The framebuffer is only height rows tall but the viewport always spans the full 90, shifted
    // by viewportY so that just the band's rows land inside it.
    auto draw = [&](int height, int viewportY, const ClipWindow& window) {
        EXPECT_TRUE(gl.bindFramebuffer(kWidth, height));
        glViewport(0, viewportY, kWidth, kHeight);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
        program.useProgram();
        buffer.bind(program.positionLocation());
        program.setUniverseUniforms(params);
        glUniformMatrix4fv(program.mvpMatrixLocation(), 1, GL_FALSE, mvp);
        buffer.draw(mvp, window);
        return gl.readPixels();
    };
    // A default ClipWindow is the whole frame, so this pass sets the reference count of stars
    // sent.
    const std::vector<std::uint8_t> whole = draw(kHeight, 0, ClipWindow{});
    const std::size_t wholeDrawn = buffer.lastDrawn();
    ASSERT_GT(wholeDrawn, 100u);
    const std::size_t rowBytes = kWidth * 4;
    for (int top = 0; top < kHeight; top += kBand) {
        // Canvas rows [top, top + kBand) counted from the top; GL counts from the bottom.
        const ClipWindow strip{-1.0f, 1.0f, 1.0f - 2.0f * (top + kBand) / kHeight, 1.0f - 2.0f * top / kHeight};
        // For top = 0 this is -60: the viewport's upper 30 rows fall inside the 30-row
        // framebuffer.
        const std::vector<std::uint8_t> band = draw(kBand, top + kBand - kHeight, strip);
        EXPECT_LT(buffer.lastDrawn(), wholeDrawn * 2 / 3) << "band at row " << top;
        // readPixels returns the bottom row first, so the band at top = 0 is the last 30 rows of
        // whole, beginning (90 - 0 - 30) * 640 bytes in.
        const std::size_t first = static_cast<std::size_t>(kHeight - top - kBand) * rowBytes;
        const std::vector<std::uint8_t> expected(whole.begin() + static_cast<std::ptrdiff_t>(first),
                                                 whole.begin() + static_cast<std::ptrdiff_t>(first + kBand * rowBytes));
        EXPECT_EQ(band, expected) << "band at row " << top;
    }
    int lit = 0;
    for (size_t i = 0; i < whole.size(); i += 4) lit += whole[i] > 30;
    EXPECT_GT(lit, 10) << "some stars in view";
    buffer.release();
    program.releaseProgram();
}

TEST(InverseWavelength, FourthPowersOfRedGreenBlue) {
    const float* w = inverseWavelength4();
    EXPECT_NEAR(w[0], 5.602046, 1e-4);
    EXPECT_NEAR(w[1], 9.473285, 1e-4);
    EXPECT_NEAR(w[2], 19.643803, 1e-4);
    // The same pointer on each call: one shared array, not a new one per call.
    EXPECT_EQ(w, inverseWavelength4());
}

}  // namespace
}  // namespace orbiscape
