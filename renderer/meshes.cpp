/*
 * Generates the vertex arrays of the globe, the flat map grid and the atmosphere shell, each as
 * bands of vertex pairs joined into one triangle strip, then manages their GL array buffers. A
 * mesh is built once, uploaded into buffers whose names it keeps, bound to a program's attribute
 * locations, drawn, and released. A released mesh keeps its arrays and has zero buffer names. The
 * vertex counts drawn follow from the band layout, one pair per slice or column plus two repeated
 * vertices per band.
 */
#include "renderer/meshes.h"
#include "renderer/math_constants.h"

#include <GL/glew.h>

#include <cmath>

namespace orbiscape {

namespace {

constexpr float kTwoPiF = 2.0f * kPiF;
constexpr float kHalfPiF = 0.5f * kPiF;

// Each band ends with two copies of its last vertex: the degenerate triangles
// join the bands into one strip.
void repeatLast(std::vector<float>& v, int components) {
    // Offset of the last vertex; the band must already hold at least one vertex.
    const std::size_t at = v.size() - components;
    for (int copy = 0; copy < 2; ++copy)
        for (int k = 0; k < components; ++k) v.push_back(v[at + k]);
}

// Unbinds the buffer after filling it, so no later draw inherits this binding.
unsigned makeBuffer(const std::vector<float>& data) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return name;
}

void pointAttribute(unsigned buffer, int location, int components) {
    if (location < 0) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // Tightly packed floats from offset 0, components per vertex.
    glVertexAttribPointer(static_cast<GLuint>(location), components, GL_FLOAT, GL_FALSE,
                          components * static_cast<GLsizei>(sizeof(float)), nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void deleteBuffer(unsigned& name) {
    if (name != 0) glDeleteBuffers(1, &name);
    // A zero name marks a buffer already gone, so a second release does nothing.
    name = 0;
}

}  // namespace

SphereMesh::SphereMesh(float r) : radius(r) {
    // Each stack adds slices pairs plus two repeats: with 60 slices and 60 stacks that is 122
    // vertices a band, 7320 in all.
    const int vertices = (slices + 1) * stacks * 2;
    positions.reserve(static_cast<std::size_t>(vertices) * 3);
    texCoords.reserve(static_cast<std::size_t>(vertices) * 2);
    // Dividing by slices - 1 makes the last slice reach theta 3pi/2, the direction of the first at
    // -pi/2, so the seam closes.
    const float lastSlice = static_cast<float>(slices - 1);
    for (int i = 0; i < stacks; ++i) {
        // Bands run from the south pole upwards.
        const float phi0 = kPiF * (static_cast<float>(i) / stacks - 0.5f);
        const float phi1 = kPiF * (static_cast<float>(i + 1) / stacks - 0.5f);
        // v runs from 1 at the bottom band to 0 at the top.
        const float v0 = 1.0f - static_cast<float>(i) / stacks;
        const float v1 = 1.0f - static_cast<float>(i + 1) / stacks;
        for (int j = 0; j < slices; ++j) {
            // First and last slice meet on the back meridian (longitude 180).
            const float theta = kTwoPiF * j / lastSlice - kHalfPiF;
            // u falls from 1 at the first slice to 0 at the last.
            const float u = 1.0f - j / lastSlice;
            positions.insert(positions.end(), {radius * std::cos(phi0) * std::cos(theta), radius * std::sin(phi0),
                                               radius * std::cos(phi0) * std::sin(theta)});
            texCoords.insert(texCoords.end(), {u, v0});
            positions.insert(positions.end(), {radius * std::cos(phi1) * std::cos(theta), radius * std::sin(phi1),
                                               radius * std::cos(phi1) * std::sin(theta)});
            texCoords.insert(texCoords.end(), {u, v1});
        }
        repeatLast(positions, 3);
        repeatLast(texCoords, 2);
    }
    positionCount = static_cast<int>(positions.size());
    texCoordCount = static_cast<int>(texCoords.size());
}

MapGridMesh::MapGridMesh() {
    const int vertices = (columns + 1) * rows * 2;
    positions.reserve(static_cast<std::size_t>(vertices) * 2);
    texCoords.reserve(static_cast<std::size_t>(vertices) * 2);
    const float lastColumn = static_cast<float>(columns - 1);
    for (int i = 0; i < rows; ++i) {
        // Rows span y -0.5 to 0.5, one unit high.
        const float y0 = static_cast<float>(i) / rows - 0.5f;
        const float y1 = static_cast<float>(i + 1) / rows - 0.5f;
        const float v0 = 1.0f - static_cast<float>(i) / rows;
        const float v1 = 1.0f - static_cast<float>(i + 1) / rows;
        for (int j = 0; j < columns; ++j) {
            // With 40 columns, x steps by 2/39 from 1 to -1 as u goes from 1 to 0.
            const float x = 1.0f - 2.0f * j / lastColumn;
            const float u = 1.0f - j / lastColumn;
            positions.insert(positions.end(), {x, y0, x, y1});
            texCoords.insert(texCoords.end(), {u, v0, u, v1});
        }
        repeatLast(positions, 2);
        repeatLast(texCoords, 2);
    }
    positionCount = static_cast<int>(positions.size());
    texCoordCount = static_cast<int>(texCoords.size());
}

ShellMesh::ShellMesh(float radius) {
    // Fixed here rather than in the struct; with 150 rings and segments the strip has 150 x 302 =
    // 45300 vertices.
    constexpr int rings = 150;
    constexpr int segments = 150;
    positions.reserve(static_cast<std::size_t>(segments + 1) * rings * 2 * 3);
    const float lastSegment = static_cast<float>(segments - 1);
    for (int i = 0; i < rings; ++i) {
        const float phi0 = kPiF * (static_cast<float>(i) / rings - 0.5f);
        const float phi1 = kPiF * (static_cast<float>(i + 1) / rings - 0.5f);
        for (int j = 0; j < segments; ++j) {
            // Same seam rule as the globe: the last segment meets the first.
            const float theta = kTwoPiF * j / lastSegment - kHalfPiF;
            // Upper latitude first: the reverse of the globe's winding.
            positions.insert(positions.end(), {radius * std::cos(phi1) * std::cos(theta),
                                               radius * std::cos(phi1) * std::sin(theta), radius * std::sin(phi1)});
            positions.insert(positions.end(), {radius * std::cos(phi0) * std::cos(theta),
                                               radius * std::cos(phi0) * std::sin(theta), radius * std::sin(phi0)});
        }
        repeatLast(positions, 3);
    }
    // The shell's only record of its size; meshVertexCount divides it by 3.
    floatCount = static_cast<int>(positions.size());
}

// Matches the construction loop: 2 x slices vertices plus two repeats per stack.
int meshVertexCount(const SphereMesh& mesh) { return (mesh.slices + 1) * mesh.stacks * 2; }
int meshVertexCount(const MapGridMesh& mesh) { return (mesh.columns + 1) * mesh.rows * 2; }
int meshVertexCount(const ShellMesh& mesh) { return mesh.floatCount / 3; }

void uploadMesh(SphereMesh& mesh) {
    // Buffers are made from the arrays as they stand; the context must be current.
    mesh.positionBuffer = makeBuffer(mesh.positions);
    mesh.texCoordBuffer = makeBuffer(mesh.texCoords);
}

void uploadMesh(MapGridMesh& mesh) {
    mesh.positionBuffer = makeBuffer(mesh.positions);
    mesh.texCoordBuffer = makeBuffer(mesh.texCoords);
}

void uploadMesh(ShellMesh& mesh) { mesh.positionBuffer = makeBuffer(mesh.positions); }

void bindMesh(const SphereMesh& mesh, int positionLocation, int texCoordLocation) {
    // The globe positions have three components, the map's two.
    pointAttribute(mesh.positionBuffer, positionLocation, 3);
    pointAttribute(mesh.texCoordBuffer, texCoordLocation, 2);
}

void bindMesh(const MapGridMesh& mesh, int positionLocation, int texCoordLocation) {
    pointAttribute(mesh.positionBuffer, positionLocation, 2);
    pointAttribute(mesh.texCoordBuffer, texCoordLocation, 2);
}

void bindMesh(const ShellMesh& mesh, int positionLocation) { pointAttribute(mesh.positionBuffer, positionLocation, 3); }

// Draws from the attributes bindMesh set up, from the first vertex.
void drawMesh(const SphereMesh& mesh) { glDrawArrays(GL_TRIANGLE_STRIP, 0, meshVertexCount(mesh)); }
void drawMesh(const MapGridMesh& mesh) { glDrawArrays(GL_TRIANGLE_STRIP, 0, meshVertexCount(mesh)); }
void drawMesh(const ShellMesh& mesh) { glDrawArrays(GL_TRIANGLE_STRIP, 0, meshVertexCount(mesh)); }

// Only the GL buffers go; the arrays stay for the next upload.
void releaseMesh(SphereMesh& mesh) {
    deleteBuffer(mesh.positionBuffer);
    deleteBuffer(mesh.texCoordBuffer);
}

void releaseMesh(MapGridMesh& mesh) {
    deleteBuffer(mesh.positionBuffer);
    deleteBuffer(mesh.texCoordBuffer);
}

void releaseMesh(ShellMesh& mesh) { deleteBuffer(mesh.positionBuffer); }

}  // namespace orbiscape
