// The GL error check: an error is reported the moment GL raises it, with the
// driver's text; GL calls that raise none leave the log empty.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <vector>

#include "platform/gl/debug_check.h"
#include "platform/gl/egl_context.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

using test::LogCapture;

TEST(GlErrorCheck, ReportsAnErrorWhenGlRaisesIt) {
    EglContext gl;
    ASSERT_TRUE(gl.open());
    LogCapture capture;  // from here: the context's set-up is said before
    ASSERT_TRUE(installGlErrorCheck());
    glEnable(GL_BLEND);
    glDisable(GL_BLEND);
    EXPECT_TRUE(capture.lines().empty()) << capture.lines().front();
    glEnable(0x1234);  // no such capability: GL_INVALID_ENUM
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("gl: GL error: ", 0), 0u) << lines[0];
    EXPECT_GT(lines[0].size(), std::string("gl: GL error: ").size()) << "the driver's text is missing";
    EXPECT_EQ(capture.entries()[0].level, LogLevel::Error);
    glGetError();
    gl.DestroyContext();
}

TEST(GlErrorCheck, EnvironmentTurnsItOnAndOff) {
    const char* saved = std::getenv("ORBISCAPE_GL_DEBUG");
    const std::string before = saved ? saved : "";
    setenv("ORBISCAPE_GL_DEBUG", "1", 1);
    EXPECT_TRUE(glErrorCheckWanted());
    setenv("ORBISCAPE_GL_DEBUG", "0", 1);
    EXPECT_FALSE(glErrorCheckWanted());
    if (saved)
        setenv("ORBISCAPE_GL_DEBUG", before.c_str(), 1);
    else
        unsetenv("ORBISCAPE_GL_DEBUG");
}

}  // namespace
}  // namespace orbiscape
