// The EGL offscreen context: made on first use and kept, current only while
// asked, made afresh after it is destroyed, and GL as the renderer needs it.
#include "platform/gl/egl_context.h"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <EGL/egl.h>

#include <cstdio>
#include <cstdlib>

namespace orbiscape {
namespace {

TEST(EglContext, MadeOnFirstOpenAndKept) {
    EglContext gl;
    EXPECT_FALSE(gl.MakeCurrent()) << "no context before the first open";
    EXPECT_EQ(gl.generation(), 0u);
    EXPECT_FALSE(gl.limitsKnown());
    ASSERT_TRUE(gl.open());
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_EQ(gl.generation(), 1u);
    EXPECT_TRUE(gl.limitsKnown());
    gl.ReleaseCurrent();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_TRUE(gl.MakeCurrent());
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    ASSERT_TRUE(gl.open());
    EXPECT_EQ(gl.generation(), 1u) << "the same context";
    gl.ReleaseCurrent();
}

TEST(EglContext, DestroyedContextIsMadeAfresh) {
    EglContext gl;
    ASSERT_TRUE(gl.open());
    gl.DestroyContext();
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
    EXPECT_FALSE(gl.MakeCurrent());
    ASSERT_TRUE(gl.open());
    EXPECT_EQ(gl.generation(), 2u);
    EXPECT_NE(eglGetCurrentContext(), EGL_NO_CONTEXT);
    gl.DestroyContext();
}

TEST(EglContext, OffersWhatTheRendererNeeds) {
    EglContext gl;
    ASSERT_TRUE(gl.open());
    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    ASSERT_EQ(std::sscanf(version, "%d.%d", &major, &minor), 2) << version;
    EXPECT_GE(major * 10 + minor, 21) << version;
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(glsl, nullptr);
    EXPECT_GE(std::atof(glsl), 1.2) << glsl;
    // Entry points beyond 1.1 that the programs, meshes, textures and the
    // offscreen frame use.
    EXPECT_NE(glCreateProgram, nullptr);
    EXPECT_NE(glGenBuffers, nullptr);
    EXPECT_NE(glGenerateMipmap, nullptr);
    EXPECT_NE(glGenFramebuffers, nullptr);
    EXPECT_NE(glBlitFramebuffer, nullptr);
    EXPECT_NE(glCompressedTexImage2D, nullptr);
    // The limits are the driver's own.
    GLint maxTexture = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    EXPECT_GE(gl.maxFrameSize(), 2048);
    EXPECT_LE(gl.maxFrameSize(), maxTexture);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    EXPECT_EQ(gl.maxSamples(), maxSamples);
    gl.DestroyContext();
}

}  // namespace
}  // namespace orbiscape
