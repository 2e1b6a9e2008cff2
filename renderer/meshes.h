// The three meshes of the picture: the globe (radius 2.0), the atmosphere shell
// (radius 2.05) and the flat map grid. Vertex arrays are computed on construction;
// the GL buffers are made, bound, drawn and freed on the thread with the context.
#pragma once

#include <vector>

namespace orbiscape {

inline constexpr float kGlobeRadius = 2.0f;
inline constexpr float kShellRadius = 2.05f;

// Globe: +Y north pole, +Z latitude 0 longitude 0, +X longitude 90 east; texture
// coordinates of an equirectangular image, west left, north on top.
struct SphereMesh {
    explicit SphereMesh(float radius = kGlobeRadius);
    SphereMesh(const SphereMesh&) = delete;
    SphereMesh& operator=(const SphereMesh&) = delete;

    unsigned positionBuffer = 0;
    unsigned texCoordBuffer = 0;
    int positionCount = 0;  // floats, three per vertex
    int texCoordCount = 0;  // floats, two per vertex
    std::vector<float> positions;
    std::vector<float> texCoords;
    float radius;
    int stacks = 60;
    int slices = 60;
};

// Flat map: a 2 x 1 rectangle in the z = 0 plane, longitude -180..180 on x -1..1.
struct MapGridMesh {
    MapGridMesh();
    MapGridMesh(const MapGridMesh&) = delete;
    MapGridMesh& operator=(const MapGridMesh&) = delete;

    unsigned positionBuffer = 0;
    unsigned texCoordBuffer = 0;
    int positionCount = 0;  // floats, two per vertex
    int texCoordCount = 0;  // floats, two per vertex
    std::vector<float> positions;
    std::vector<float> texCoords;
    int rows = 40;
    int columns = 40;
};

// Atmosphere: poles on the Z axis, upper latitude first in each pair, no texture
// coordinates. Its faces point outwards; drawn with clockwise front faces only its
// far half shows, around the globe's rim.
struct ShellMesh {
    explicit ShellMesh(float radius = kShellRadius);
    ShellMesh(const ShellMesh&) = delete;
    ShellMesh& operator=(const ShellMesh&) = delete;

    unsigned positionBuffer = 0;
    int floatCount = 0;
    std::vector<float> positions;
};

// Number of vertices drawMesh draws.
int meshVertexCount(const SphereMesh& mesh);
int meshVertexCount(const MapGridMesh& mesh);
int meshVertexCount(const ShellMesh& mesh);

// Makes the buffers and fills them (static draw); leaves no buffer bound.
void uploadMesh(SphereMesh& mesh);
void uploadMesh(MapGridMesh& mesh);
void uploadMesh(ShellMesh& mesh);

// Points the given attribute locations at the buffers and enables them; a location
// of -1 (not used by the program) is skipped. Leaves no buffer bound.
void bindMesh(const SphereMesh& mesh, int positionLocation, int texCoordLocation);
void bindMesh(const MapGridMesh& mesh, int positionLocation, int texCoordLocation);
void bindMesh(const ShellMesh& mesh, int positionLocation);

// Draws the mesh as one triangle strip.
void drawMesh(const SphereMesh& mesh);
void drawMesh(const MapGridMesh& mesh);
void drawMesh(const ShellMesh& mesh);

// Deletes the buffers; the vertex arrays stay for a later upload.
void releaseMesh(SphereMesh& mesh);
void releaseMesh(MapGridMesh& mesh);
void releaseMesh(ShellMesh& mesh);

}  // namespace orbiscape
