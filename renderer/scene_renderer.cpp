#include "renderer/scene_renderer.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "platform/os/log.h"
#include "platform/os/program_paths.h"
#include "renderer/camera.h"
#include "renderer/math_constants.h"
#include "renderer/matrix.h"
#include "renderer/scene_state.h"
#include "renderer/star_catalog.h"

namespace orbiscape {
namespace {

constexpr Log kLog{"render"};

// A vertex array left enabled by an earlier draw would be read past the end of
// its (shorter) buffer by the next draw; only the arrays of the current mesh
// stay enabled.
void disableVertexArrays() {
    static GLint count = 0;
    if (count == 0) glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    for (GLint i = 0; i < count; ++i) glDisableVertexAttribArray(static_cast<GLuint>(i));
}

// The star table comes from the images folder of the record (the one that
// holds its mask or day image), else from the shipped images folder.
void loadStars(SceneState& state) {
    if (!state.stars.empty()) return;
    std::vector<std::filesystem::path> folders;
    for (const std::string* path : {&state.current.mask, &state.current.day})
        if (!path->empty()) folders.push_back(std::filesystem::path(*path).parent_path());
    folders.emplace_back(shippedImagesFolder());
    for (const auto& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / kStarCatalogFileName, ec)) {
            state.stars = loadStarCatalog(folder);
            return;
        }
    }
    kLog.warning("Could not find the star catalogue %s!", kStarCatalogFileName);
}

// The image whose load refused the frame: the first required one that was to
// change and has no texture now.
std::string failedImage(const TextureSet& set, const RenderParams& params) {
    const RenderParams& loaded = set.loadedFor;
    if (params.day != loaded.day && set.day == 0) return params.day;
    if (!params.simpleShadows && params.night != loaded.night && set.night == 0) return params.night;
    if (params.mask != loaded.mask && set.mask == 0) return params.mask;
    return {};
}

// Rings of the shell mesh, from the pole away from the camera to the pole
// facing it.
constexpr int kShellRings = 150;

struct VertexRange {
    GLint first;
    GLsizei count;
};

// The part of the shell that can show. The camera on the +z axis sees the
// inside of the shell (its clockwise front faces) only up to the rim latitude
// asin(radius / distance); nearer rings are seen from outside and culled. Of
// the far rings, those the globe (drawn first) hides from the camera fail the
// depth test. Drawing the rings between, with two more on each side, gives the
// same picture for a small share of the triangles.
VertexRange visibleShell(const ShellMesh& shell, const Camera& camera) {
    const int total = meshVertexCount(shell);
    const float* eye = camera.eye;
    const double d = eye[2];
    if (eye[0] != 0.0f || eye[1] != 0.0f || d <= kShellRadius || total % kShellRings != 0) return {0, total};
    const double rim = std::asin(kShellRadius / d);
    const int last = std::min(kShellRings - 1, static_cast<int>(std::ceil(kShellRings * (rim / kPi + 0.5))) + 1);
    // Angle from the view axis under which the camera sees the globe's edge; a
    // quarter degree spares the facets of the globe mesh, which lie inside it.
    const double globeEdge = std::asin(kGlobeRadius / d) - 0.25 * kDegToRad;
    int first = 0;
    for (int ring = last; ring >= 0; --ring) {
        const double upper = kPi * (static_cast<double>(ring + 1) / kShellRings - 0.5);
        const double seen = std::atan2(kShellRadius * std::cos(upper), d - kShellRadius * std::sin(upper));
        if (seen < globeEdge) {
            first = std::max(0, ring - 2);
            break;
        }
    }
    const int perRing = total / kShellRings;
    return {first * perRing, (last + 1 - first) * perRing};
}

void failFrame(SceneState& state, std::string why) {
    kLog.error("FATAL ERROR");
    state.failed = true;
    state.failure = std::move(why);
}

void failProgram(SceneState& state, const ShaderProgram& program) {
    failFrame(state, "the " + program.failedStage() + " did not build");
}

void failTextures(SceneState& state) {
    failFrame(state, "could not load the image '" + failedImage(state.textures, state.current) + "'");
}

void drawFlatMap(SceneState& state, double longitude) {
    const RenderParams& params = state.current;
    EarthProgram& earth = state.earthProgram;
    // The map is drawn whatever these say; callers learn what it went without.
    earth.prepare(params);
    earth.useProgram();
    if (!updateTextures(state.textures, params)) state.missingImage = failedImage(state.textures, params);

    disableVertexArrays();
    bindMesh(state.mapGrid, earth.positionLocation(), earth.texCoordLocation());
    earth.setEarthUniforms(params);

    const float k = static_cast<float>(longitude) / 180.0f;
    float identity[16];
    matrixIdentity(identity);
    // Three copies side by side, longitude L at x = 0, so a canvas wider than
    // 2:1 wraps around without a gap.
    for (float x0 = -2.0f; x0 <= 2.0f; x0 += 2.0f) {
        matrixTranslate(state.model, identity, x0 - k, 0.0f, 0.0f);
        matrixMultiply(state.mvp, state.projection, state.model);
        glUniformMatrix4fv(earth.modelMatrixLocation(), 1, GL_FALSE, state.model);
        glUniformMatrix4fv(earth.mvpMatrixLocation(), 1, GL_FALSE, state.mvp);
        drawMesh(state.mapGrid);
    }
}

void drawGlobe(SceneState& state, double longitude) {
    const RenderParams& params = state.current;
    const float yaw =
        static_cast<float>(params.spinAngle) - static_cast<float>(params.angleOfView) - static_cast<float>(longitude);
    const float tilt = static_cast<float>(params.centerLatitude);
    computeView(state.view, state.camera);

    // A point about 100 units from the globe towards the Sun.
    float m[16];
    matrixIdentity(m);
    matrixRotate(m, m, tilt, 1.0f, 0.0f, 0.0f);
    matrixRotate(m, m, yaw, 0.0f, 1.0f, 0.0f);
    matrixTranslate(m, m, 0.0f, 0.0f, 2.0f);
    matrixRotate(m, m, -static_cast<float>(state.sun.azimuth), 0.0f, 0.0f, 1.0f);
    matrixRotate(m, m, static_cast<float>(state.sun.elevation), 1.0f, 0.0f, 0.0f);
    const float up100[4] = {0.0f, 100.0f, 0.0f, 1.0f};
    float light[4];
    matrixMultiplyVector(light, m, up100);
    const float* cameraPos = state.camera.eye;

    float viewProjection[16];
    matrixMultiply(viewProjection, state.projection, state.view);

    matrixIdentity(state.model);
    matrixRotate(state.model, state.model, tilt, 1.0f, 0.0f, 0.0f);
    matrixRotate(state.model, state.model, yaw, 0.0f, 1.0f, 0.0f);
    matrixMultiply(state.mvp, viewProjection, state.model);

    EarthProgram& earth = state.earthProgram;
    if (!earth.prepare(params)) return failProgram(state, earth);
    earth.useProgram();
    if (!updateTextures(state.textures, params)) return failTextures(state);

    disableVertexArrays();
    bindMesh(state.sphere, earth.positionLocation(), earth.texCoordLocation());
    earth.setEarthUniforms(params, cameraPos, light);
    glUniformMatrix4fv(earth.modelMatrixLocation(), 1, GL_FALSE, state.model);
    glUniformMatrix4fv(earth.mvpMatrixLocation(), 1, GL_FALSE, state.mvp);
    glFrontFace(GL_CCW);
    drawMesh(state.sphere);

    if (params.stars) {
        // The globe's own turn, then the sky of the date as seen from the Earth.
        float sky[16];
        starSphereMatrix(sky, params.date);
        float globe[16];
        matrixIdentity(globe);
        matrixRotate(globe, globe, tilt, 1.0f, 0.0f, 0.0f);
        matrixRotate(globe, globe, yaw, 0.0f, 1.0f, 0.0f);
        matrixMultiply(state.model, globe, sky);
        matrixMultiply(state.mvp, viewProjection, state.model);
        UniverseProgram& universe = state.universeProgram;
        if (!universe.prepare(params)) return failProgram(state, universe);
        universe.useProgram();
        disableVertexArrays();
        state.starBuffer.bind(universe.positionLocation());
        universe.setUniverseUniforms(params, state.starScale);
        glUniformMatrix4fv(universe.mvpMatrixLocation(), 1, GL_FALSE, state.mvp);
        state.starBuffer.draw(state.mvp, state.frameClip);
    }

    if (params.atmosphere) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        std::copy(viewProjection, viewProjection + 16, state.mvp);
        AtmosphereProgram& atmosphere = state.atmosphereProgram;
        if (!atmosphere.prepare(params)) return failProgram(state, atmosphere);
        atmosphere.useProgram();
        disableVertexArrays();
        bindMesh(state.shell, atmosphere.positionLocation());
        atmosphere.setAtmosphereUniforms(cameraPos, light, params);
        glUniformMatrix4fv(atmosphere.vpMatrixLocation(), 1, GL_FALSE, state.mvp);
        glFrontFace(GL_CW);
        const VertexRange shell = visibleShell(state.shell, state.camera);
        glDrawArrays(GL_TRIANGLE_STRIP, shell.first, shell.count);
        glFrontFace(GL_CCW);
    }
}

}  // namespace

void initScene(SceneState& state) {
    kLog.debug("Initializing context...");
    state.current.dump();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    uploadMesh(state.sphere);
    uploadMesh(state.mapGrid);
    uploadMesh(state.shell);
    loadStars(state);
    state.starBuffer.upload(reinterpret_cast<const float*>(state.stars.data()), state.stars.size());
}

void renderScene(SceneState& state) {
    state.missingImage.clear();
    if (state.failed) return;
    const RenderParams& params = state.current;
    const double longitude = centerLongitude(params);
    computeSunPosition(params.date.tm_mon + 1, params.date.tm_year + 1900, state.sun, params.date.tm_mday,
                       params.date.tm_hour, params.date.tm_min, params.date.tm_sec);
    computeSunHorizon(state.sun, 0.0, 0.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (params.projection == Projection::Flat)
        drawFlatMap(state, longitude);
    else
        drawGlobe(state, longitude);
}

void releaseScene(SceneState& state) {
    releaseMesh(state.sphere);
    releaseMesh(state.shell);
    state.starBuffer.release();
    releaseMesh(state.mapGrid);
    releaseTextures(state.textures);
    state.earthProgram.releaseProgram();
    state.atmosphereProgram.releaseProgram();
    state.universeProgram.releaseProgram();
}

}  // namespace orbiscape
