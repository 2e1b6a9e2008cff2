// Meshes on a real Mesa context: uploaded, bound and drawn through the projection
// and camera, then read back; and the Sun's uniforms reaching a linked program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "renderer/astronomy.h"
#include "renderer/camera.h"
#include "renderer/matrix.h"
#include "renderer/meshes.h"
#include "renderer/render_params.h"
#include "renderer/shader_program.h"
#include "renderer/viewport.h"
#include "support/gl_test_context.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

using test::GlTestContext;

// Shows the texture coordinates as red and green and a per-mesh tag as blue.
constexpr const char* kVertex = R"(#version 120
attribute vec3 a_Position;
attribute vec2 a_texCoord;
uniform mat4 u_MVPMatrix;
varying vec2 v_texCoord;
void main() {
    v_texCoord = a_texCoord;
    gl_Position = u_MVPMatrix * vec4(a_Position, 1.0);
}
)";
// Blue carries the tag set for each draw, so every pixel shows which mesh drew it: 0 for the
// globe, 1 (255) for the shell.
constexpr const char* kFragment = R"(#version 120
uniform float u_tag;
varying vec2 v_texCoord;
void main() { gl_FragColor = vec4(v_texCoord, u_tag, 1.0); }
)";

// int fields, so byte values compare and print as numbers rather than characters.
struct Rgba {
    int r, g, b, a;
};

class MeshesGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ok()) << "no EGL context on Mesa";
        // A returned 0 is taken as a failed compile or link.
        GLuint vs = holder.compileShader(GL_VERTEX_SHADER, kVertex);
        GLuint fs = holder.compileShader(GL_FRAGMENT_SHADER, kFragment);
        ASSERT_NE(vs, 0u);
        ASSERT_NE(fs, 0u);
        program = holder.linkProgram(vs, fs);
        ASSERT_NE(program, 0u);
        // The linked program keeps the compiled code, so the shaders can be deleted at once.
        glDeleteShader(vs);
        glDeleteShader(fs);
        glUseProgram(program);
        position = glGetAttribLocation(program, "a_Position");
        texCoord = glGetAttribLocation(program, "a_texCoord");
        glClearColor(0, 0, 0, 0);
        // With a depth test and back faces culled, both winding and depth decide what shows, which
        // the globe-and-shell test relies on.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    }
    void TearDown() override {
        if (program) glDeleteProgram(program);
    }

    void begin(int width, int height) {
        ASSERT_TRUE(gl.bindFramebuffer(width, height));
        // The picture is cleared to all zeros, so alpha 0 marks a pixel no mesh drew.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void setMatrix(const float* mvp, float tag) {
        // Locations are looked up on each call; glUniform writes to the current program, which
        // SetUp made current.
        glUniformMatrix4fv(glGetUniformLocation(program, "u_MVPMatrix"), 1, GL_FALSE, mvp);
        glUniform1f(glGetUniformLocation(program, "u_tag"), tag);
    }
    // Pixel with y counted from the top of the picture.
    Rgba at(const std::vector<std::uint8_t>& px, int x, int y) const {
        // OpenGL's origin is the lower left, so rows read back bottom first and y is flipped: y =
        // 0 in a 300-row picture is row 299. Each pixel is four bytes, RGBA.
        const std::size_t i = (static_cast<std::size_t>(gl.height() - 1 - y) * gl.width() + x) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    GlTestContext gl;
    ShaderProgram holder;
    GLuint program = 0;
    GLint position = -1, texCoord = -1;
};

TEST_F(MeshesGlTest, UploadCreatesBuffersOfTheArraySizeAndReleaseDeletesThem) {
    SphereMesh sphere;
    MapGridMesh grid;
    ShellMesh shell;
    uploadMesh(sphere);
    uploadMesh(grid);
    uploadMesh(shell);
    // Uploading must raise no GL error and must leave no buffer bound to GL_ARRAY_BUFFER.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    struct Case {
        unsigned name;
        std::size_t floats;
    };
    // The names are copied here so that glIsBuffer can be asked about them after release; the
    // shell has positions only.
    const Case cases[] = {{sphere.positionBuffer, sphere.positions.size()},
                          {sphere.texCoordBuffer, sphere.texCoords.size()},
                          {grid.positionBuffer, grid.positions.size()},
                          {grid.texCoordBuffer, grid.texCoords.size()},
                          {shell.positionBuffer, shell.positions.size()}};
    for (const Case& c : cases) {
        ASSERT_NE(c.name, 0u);
        glBindBuffer(GL_ARRAY_BUFFER, c.name);
        GLint size = 0, usage = 0;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
        // Sizes are in bytes, four per float.
        EXPECT_EQ(static_cast<std::size_t>(size), c.floats * sizeof(float));
        EXPECT_EQ(usage, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    releaseMesh(sphere);
    releaseMesh(grid);
    releaseMesh(shell);
    EXPECT_EQ(sphere.positionBuffer, 0u);
    EXPECT_EQ(grid.texCoordBuffer, 0u);
    EXPECT_EQ(shell.positionBuffer, 0u);
    // Release zeroes each mesh's names and deletes the buffers themselves.
    for (const Case& c : cases) EXPECT_FALSE(glIsBuffer(c.name)) << c.name;
}

// The globe drawn with the renderer's camera: lat 0 / lon 0 faces the camera, east
// to the right, north up; the shell drawn after it with clockwise front faces
// shows only as a thin rim outside the globe.
TEST_F(MeshesGlTest, GlobeAndShellThroughProjectionAndCamera) {
    const int W = 400, H = 300;
    begin(W, H);
    RenderParams params;
    params.projection = Projection::Globe;
    params.sphereScale = 1.0;
    float projection[16], view[16], mvp[16];
    // mvp = projection x view, so the camera's transform reaches a vertex first.
    computeProjection(projection, projectionShape(params), W, H);
    computeView(view, Camera{});
    matrixMultiply(mvp, projection, view);

    SphereMesh sphere;
    ShellMesh shell;
    uploadMesh(sphere);
    uploadMesh(shell);
    glFrontFace(GL_CCW);
    bindMesh(sphere, position, texCoord);
    setMatrix(mvp, 0.0f);
    drawMesh(sphere);
    // The shell has no texture coordinates: the array is turned off and a constant (0, 0) stands
    // in, so its red and green are 0.
    glDisableVertexAttribArray(static_cast<GLuint>(texCoord));
    glVertexAttrib2f(static_cast<GLuint>(texCoord), 0.0f, 0.0f);
    bindMesh(shell, position);
    setMatrix(mvp, 1.0f);
    // Counting clockwise faces as front makes culling keep the shell's other side; the checks
    // below then find the shell only in a ring just outside the globe.
    glFrontFace(GL_CW);
    drawMesh(shell);
    // Restores the default winding for any draw made after this one.
    glFrontFace(GL_CCW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto px = gl.readPixels();

    // A texture coordinate of 0.5 shows as 128, so the middle of the picture is longitude 0 and
    // latitude 0.
    const Rgba centre = at(px, W / 2, H / 2);
    EXPECT_EQ(centre.b, 0) << "globe in front";
    EXPECT_NEAR(centre.r, 128, 3);  // longitude 0
    EXPECT_NEAR(centre.g, 128, 3);  // latitude 0
    // 60 px to the right must be more than 12 redder, and 60 px up more than 20 less green: v
    // falls toward the north.
    EXPECT_GT(at(px, W / 2 + 60, H / 2).r, centre.r + 12) << "east to the right";
    EXPECT_LT(at(px, W / 2, H / 2 - 60).g, centre.g - 20) << "north on top";

    // Globe radius: 0.8165 x 150 = 122.5 px; shell radius about 125.7 px.
    EXPECT_EQ(at(px, W / 2 + 119, H / 2).b, 0);
    EXPECT_EQ(at(px, W / 2 - 119, H / 2).b, 0);
    // 119 px lies on the globe on both sides of the centre; at 124 px, between 122.5 and 125.7,
    // only the shell is present.
    const Rgba rim = at(px, W / 2 + 124, H / 2);
    EXPECT_EQ(rim.b, 255) << "shell outside the globe";
    EXPECT_EQ(rim.a, 255);
    // Checks the same rim above the centre, not only to the side.
    EXPECT_EQ(at(px, W / 2, H / 2 - 124).b, 255);
    const Rgba outside = at(px, W / 2 + 129, H / 2);
    EXPECT_EQ(outside.a, 0) << "cleared beyond the shell";
    // The top-left corner lies outside both meshes.
    EXPECT_EQ(at(px, 0, 0).a, 0);

    releaseMesh(sphere);
    releaseMesh(shell);
}

// The flat map on a 2:1 canvas fills it exactly, west left and north on top.
TEST_F(MeshesGlTest, MapGridFillsATwoToOneCanvas) {
    // A 2:1 canvas matches the map's proportions, so the grid covers every pixel.
    const int W = 200, H = 100;
    begin(W, H);
    RenderParams params;
    params.projection = Projection::Flat;
    float projection[16];
    computeProjection(projection, projectionShape(params), W, H);
    MapGridMesh grid;
    uploadMesh(grid);
    bindMesh(grid, position, texCoord);
    setMatrix(projection, 0.5f);
    drawMesh(grid);
    const auto px = gl.readPixels();
    struct Case {
        int x, y, r, g;
    };
    const Case cases[] = {
        {0, 0, 0, 0}, {W - 1, 0, 255, 0}, {0, H - 1, 0, 255}, {W - 1, H - 1, 255, 255}, {W / 2, H / 2, 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const Rgba p = at(px, c.x, c.y);
        EXPECT_NEAR(p.r, c.r, 3);
        EXPECT_NEAR(p.g, c.g, 3);
        // Alpha 255 at each corner and at the centre shows the grid reached them.
        EXPECT_EQ(p.a, 255);
    }
    releaseMesh(grid);
}

TEST_F(MeshesGlTest, SunUniformsReachTheProgram) {
    // The three uniforms feed gl_Position, so the linker keeps them active and their locations are
    // not -1.
    const char* vertex = R"(#version 120
uniform float u_ra;
uniform float u_dec;
uniform float u_gmst;
void main() { gl_Position = vec4(u_ra, u_dec, u_gmst, 1.0); }
)";
    const char* fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    ShaderProgram sunHolder;
    GLuint vs = sunHolder.compileShader(GL_VERTEX_SHADER, vertex);
    GLuint fs = sunHolder.compileShader(GL_FRAGMENT_SHADER, fragment);
    GLuint sunProgram = sunHolder.linkProgram(vs, fs);
    ASSERT_NE(sunProgram, 0u);

    SunPosition sun;
    computeSunPosition(6, 2014, sun, 21, 12, 0, 0);
    // The holder keeps the address of sun together with the program's three locations.
    const SunUniforms uniforms(&sun, sunProgram);
    EXPECT_NE(uniforms.raLocation, -1);
    EXPECT_NE(uniforms.decLocation, -1);
    EXPECT_NE(uniforms.gmstLocation, -1);
    // Made current before the upload, since uniform writes go to the current program.
    glUseProgram(sunProgram);
    // The holder points at the engine's record: later frames' values go up.
    computeSunPosition(1, 2000, sun, 1, 12, 0, 0);
    setSunUniforms(uniforms);
    float got[3] = {0, 0, 0};
    glGetUniformfv(sunProgram, uniforms.raLocation, &got[0]);
    glGetUniformfv(sunProgram, uniforms.decLocation, &got[1]);
    glGetUniformfv(sunProgram, uniforms.gmstLocation, &got[2]);
    // Each value is compared after a cast to float, the type of the uniforms.
    EXPECT_FLOAT_EQ(got[0], static_cast<float>(sun.rightAscension));
    EXPECT_FLOAT_EQ(got[1], static_cast<float>(sun.declination));
    EXPECT_FLOAT_EQ(got[2], static_cast<float>(sun.siderealTime));

    // A program that does not use the names gets -1 and the upload is harmless.
    const SunUniforms unused(&sun, program);
    EXPECT_EQ(unused.raLocation, -1);
    EXPECT_EQ(unused.gmstLocation, -1);
    glUseProgram(program);
    setSunUniforms(unused);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Deletes the program and then its shaders, releasing everything this test created.
    glDeleteProgram(sunProgram);
    glDeleteShader(vs);
    glDeleteShader(fs);
}

}  // namespace
}  // namespace orbiscape
