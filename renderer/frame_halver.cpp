/*
 * Halves a rendered frame in each direction on the GPU and reads the result back as BGRA bytes.
 * The colour texture attached to the caller's framebuffer is drawn through a halving shader into
 * the halver's own RGBA8 renderbuffer, one band at a time. begin sizes the target, addBand draws
 * rows into it and read copies it out, while halve does all three for one band. The program is
 * built once, and the target is kept while the size stays the same.
 */
#include "renderer/frame_halver.h"

#include "platform/os/log.h"
#include "renderer/renderbuffer.h"
#include "renderer/shaders/shader_texts.h"

namespace orbiscape {

namespace {

constexpr Log kLog{"render"};

constexpr GLuint kCornerLocation = 0;

const GLfloat kCorners[] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

bool FrameHalver::prepare() {
    // failed_ stays set until release or forget, so a broken shader is not compiled again on each
    // call.
    if (program_ != 0) return true;
    if (failed_) return false;
    bool rebuilt = false;
    rebuildShader(GL_VERTEX_SHADER, shader_text::kFrameHalverVert, vertexShader_, rebuilt, nullptr,
                  "Could not compile the halving vertex shader!", "halving vertex shader");
    rebuildShader(GL_FRAGMENT_SHADER, shader_text::kFrameHalverFrag, fragmentShader_, rebuilt, nullptr,
                  "Could not compile the halving fragment shader!", "halving fragment shader");
    if (failed_) return false;
    const GLuint program = glCreateProgram();
    if (program == 0) {
        markFailed("halving program");
        return false;
    }
    glAttachShader(program, vertexShader_);
    glAttachShader(program, fragmentShader_);
    // Bound before linking, so a_corner sits at kCornerLocation, where addBand feeds the corner
    // array.
    glBindAttribLocation(program, kCornerLocation, "a_corner");
    glLinkProgram(program);
    GLint status = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status != GL_TRUE) {
        glDeleteProgram(program);
        kLog.error("Could not link the halving program!");
        markFailed("halving program");
        return false;
    }
    program_ = program;
    frameLocation_ = glGetUniformLocation(program_, "u_frame");
    texelLocation_ = glGetUniformLocation(program_, "u_texel");
    extentLocation_ = glGetUniformLocation(program_, "u_extent");
    return true;
}

bool FrameHalver::prepareTarget(int width, int height) {
    // The target is kept while the size matches; any other size deletes it and builds a new one. A
    // target that is not complete is deleted again, which also clears width_ and height_.
    if (framebuffer_ != 0 && width == width_ && height == height_) return true;
    deleteTarget();
    colourBuffer_ = newRenderbuffer(GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer_);
    width_ = width;
    height_ = height;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        deleteTarget();
        return false;
    }
    return true;
}

bool FrameHalver::halve(int width, int height, std::uint8_t* pixels) {
    return begin(width, height) && addBand(0, height) && read(pixels);
}

bool FrameHalver::begin(int width, int height) {
    if (width <= 0 || height <= 0 || !prepare()) return false;
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    // prepareTarget leaves its own framebuffer bound, so the caller's binding saved above is put
    // back.
    const bool ok = prepareTarget(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
    return ok;
}

bool FrameHalver::addBand(int firstRow, int rows) {
    if (framebuffer_ == 0 || firstRow < 0 || rows <= 0 || firstRow + rows > height_) return false;
    // The frame's own framebuffer holds the band; it is bound again before returning.
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    if (frameBuffer == 0) return false;
    GLint source = 0, sourceKind = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &sourceKind);
    if (sourceKind != GL_TEXTURE) return false;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &source);
    if (source == 0) return false;
    // Clears any pending error, so the final check reports only errors raised by this band.
    glGetError();

    // The scene's own state (depth test, culling, blending, viewport, active
    // unit and its texture) comes back as it was for the next band.
    glPushAttrib(GL_ENABLE_BIT | GL_VIEWPORT_BIT | GL_TEXTURE_BIT);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(source));
    GLint sourceWidth = 0, sourceHeight = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &sourceWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &sourceHeight);
    // The source must be exactly twice the target width and at least twice the band's height. A
    // 1920-wide target with a 540-row band needs a 3840-wide texture at least 1080 tall. u_extent
    // is the share of the source height used: 1080 / 2160 gives 0.5.
    const bool fits = sourceWidth == 2 * width_ && sourceHeight >= 2 * rows;
    if (fits) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glViewport(0, firstRow, width_, rows);
        glUseProgram(program_);
        glUniform1i(frameLocation_, 0);
        glUniform2f(texelLocation_, 1.0f / static_cast<float>(sourceWidth), 1.0f / static_cast<float>(sourceHeight));
        glUniform1f(extentLocation_, static_cast<float>(2 * rows) / static_cast<float>(sourceHeight));
        // With no buffer bound, the attribute pointer reads kCorners from client memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(kCornerLocation, 2, GL_FLOAT, GL_FALSE, 0, kCorners);
        glEnableVertexAttribArray(kCornerLocation);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(kCornerLocation);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
    // A source that does not fit still has all state restored, and false is returned.
    return fits && glGetError() == GL_NO_ERROR;
}

bool FrameHalver::read(std::uint8_t* pixels) {
    if (framebuffer_ == 0 || !pixels) return false;
    GLint frameBuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &frameBuffer);
    glGetError();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    GLint oldPack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &oldPack);
    // BGRA rows of width*4 bytes are always a multiple of 4, so the rows come out packed. pixels
    // must hold width*height*4 bytes, bottom row first.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, oldPack);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(frameBuffer));
    return glGetError() == GL_NO_ERROR;
}

void FrameHalver::deleteTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colourBuffer_) glDeleteRenderbuffers(1, &colourBuffer_);
    framebuffer_ = colourBuffer_ = 0;
    width_ = height_ = 0;
}

void FrameHalver::release() {
    deleteTarget();
    releaseProgram();
    // Clearing failed_ lets the next prepare try to build the program again.
    failed_ = false;
}

void FrameHalver::forget() {
    // Unlike release, drops every name without a GL delete call, so later calls create fresh
    // objects.
    framebuffer_ = colourBuffer_ = 0;
    width_ = height_ = 0;
    program_ = vertexShader_ = fragmentShader_ = 0;
    failed_ = false;
}

}  // namespace orbiscape
