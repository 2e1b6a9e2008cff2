// Halves a frame drawn at twice the size on the GPU: each pixel is the mean of
// its 2x2 block (an area resize at exactly one half), drawn upside down so that
// only the final size is read back, top row first.
#pragma once

#include <GL/glew.h>

#include <cstdint>

#include "renderer/shader_program.h"

namespace orbiscape {

class FrameHalver : public ShaderProgram {
public:
    // Reads the colour texture of the bound framebuffer (2 width x 2 height)
    // halved into `pixels` (width x height BGRA, top row first). Context
    // current; binds that framebuffer back. False on any GL failure.
    bool halve(int width, int height, std::uint8_t* pixels);

    // The same in bands, for a doubled frame drawn a band at a time into a
    // smaller framebuffer: begin a width x height picture, add each band
    // (its top 2 rows x 2 width texels of the bound framebuffer's colour
    // texture become picture rows firstRow.. from the top), then read it.
    // Each call binds the framebuffer it found back.
    bool begin(int width, int height);
    bool addBand(int firstRow, int rows);
    bool read(std::uint8_t* pixels);

    // Deletes program and framebuffer (context current).
    void release();
    // Drops the names without deleting them: their context has gone.
    void forget();

private:
    bool prepare();
    bool prepareTarget(int width, int height);
    void deleteTarget();

    GLint frameLocation_ = -1;
    GLint texelLocation_ = -1;
    GLint extentLocation_ = -1;
    GLuint framebuffer_ = 0;
    GLuint colourBuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace orbiscape
