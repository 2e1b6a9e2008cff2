// SceneState: what the scene renderer draws from and with: the request, the
// view, the meshes, programs, textures and stars. The render engine and the
// screensaver each hold one; only the files that draw include this header.
//
// Threads: a scene belongs to the thread that has its GL context current (the
// engine's worker, the screensaver's only thread). The engine's caller reads
// the failure fields only after the request is answered (render_engine.h).
#pragma once

#include <string>
#include <vector>

#include "renderer/astronomy.h"
#include "renderer/atmosphere_program.h"
#include "renderer/camera.h"
#include "renderer/earth_program.h"
#include "renderer/meshes.h"
#include "renderer/render_params.h"
#include "renderer/star_buffer.h"
#include "renderer/star_catalog.h"
#include "renderer/texture_set.h"
#include "renderer/universe_program.h"

namespace orbiscape {

struct SceneState {
    SceneState() : earthProgram(&textures, &sun) {}
    SceneState(const SceneState&) = delete;
    SceneState& operator=(const SceneState&) = delete;

    RenderParams current;  // the request being drawn
    Camera camera;
    // 4 x 4, column-major.
    float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SphereMesh sphere{kGlobeRadius};
    ShellMesh shell{kShellRadius};
    MapGridMesh mapGrid;
    SunPosition sun;  // overwritten every frame
    TextureSet textures;
    EarthProgram earthProgram;
    AtmosphereProgram atmosphereProgram;
    UniverseProgram universeProgram;
    std::vector<StarVertex> stars;  // the star table, read on the first frame
    StarBuffer starBuffer;
    // Share of their size star points are drawn at: a half where the frame
    // they are sized for (doubled when antialiased) is drawn at the final size.
    float starScale = 1.0f;
    // Where the frame being drawn (a band of a large one) lies on the canvas.
    ClipWindow frameClip;
    // Latched on "FATAL ERROR": nothing more is drawn for this state's life.
    bool failed = false;
    // What failed then: the stage that did not build or the image that did not load.
    std::string failure;
    // The image the last frame had to go without (the flat map is drawn all
    // the same); empty when it had them all.
    std::string missingImage;
};

}  // namespace orbiscape
