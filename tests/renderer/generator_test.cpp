// Generator and render worker: each Generator's own engine and its log,
// requests answered in every case, antialias and flip, concurrent callers,
// priority hand-over.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "platform/os/thread_priority.h"
#include "renderer/generator.h"
#include "renderer/render_params.h"
#include "support/image_mat.h"
#include "support/log_capture.h"

namespace orbiscape {
namespace {

using test::LogCapture;

// Each test gets a fresh LogCapture that gathers the render log lines written while it lives;
// tests count lines by exact text and compare the positions that find returns to check their
// order.
class GeneratorTest : public ::testing::Test {
protected:
    LogCapture capture;
};

// Every channel is set to 0xAB as a marker; allWritten treats a pixel still equal to 0xAB in all
// four channels as one the worker never touched.
cv::Mat filled(int rows, int cols) { return cv::Mat(rows, cols, CV_8UC4, cv::Scalar(0xAB, 0xAB, 0xAB, 0xAB)); }

// Every pixel written by the worker: none keeps the caller's fill.
bool allWritten(const cv::Mat& m) {
    cv::Mat fill;
    // Lower and upper bounds are both 0xAB, so the mask marks only pixels whose four channels are
    // exactly 0xAB; a drawn pixel that happens to have that value would also count as unwritten.
    cv::inRange(m, cv::Scalar::all(0xAB), cv::Scalar::all(0xAB), fill);
    return cv::countNonZero(fill) == 0;
}

// Each Generator owns its engine: its own worker and context, started with it
// and stopped when it goes, whatever other Generators live.
TEST_F(GeneratorTest, EachGeneratorOwnsItsEngine) {
    const RenderParams p;
    auto a = std::make_unique<Generator>();
    {
        Generator b;
        cv::Mat image = filled(20, 30);
        ASSERT_TRUE(a->RenderImage(p, test::viewOf(image)));
        ASSERT_TRUE(b.RenderImage(p, test::viewOf(image)));
        // Both engines are alive here, so two initialisations and no stop show that b did not
        // share a's context.
        EXPECT_EQ(capture.count("render: Initializing context..."), 2) << "one context each";
        EXPECT_EQ(capture.count("render: Stopping thread..."), 0);
    }
    EXPECT_EQ(capture.count("render: Stopping thread..."), 1) << "b's engine ends with b";
    EXPECT_EQ(capture.count("render: Leaving thread..."), 1);
    // The shutdown lines must appear in this order: stopping the thread, then destroying the
    // context, then leaving the thread.
    const int stopping = capture.find("render: Stopping thread...");
    const int destroying = capture.find("render: Destroying context...");
    const int leaving = capture.find("render: Leaving thread...");
    EXPECT_GT(destroying, stopping);
    EXPECT_GT(leaving, destroying);

    cv::Mat image = filled(4, 4);
    EXPECT_TRUE(a->RenderImage(p, test::viewOf(image))) << "a draws on";
    EXPECT_TRUE(allWritten(image));
    // The count stays at 2, so a's later request reused its existing context and was not disturbed
    // by b's shutdown.
    EXPECT_EQ(capture.count("render: Initializing context..."), 2) << "on the context it has";
    // Resetting a stops the second worker, which brings each thread line to two.
    a.reset();
    EXPECT_EQ(capture.count("render: Entering thread..."), 2);
    EXPECT_EQ(capture.count("render: Stopping thread..."), 2);
    EXPECT_EQ(capture.count("render: Leaving thread..."), 2);
}

TEST_F(GeneratorTest, FirstRequestInitialisesTheContextLaterOnesOnlyDraw) {
    Generator engine;
    RenderParams p;
    p.center = Center::at(14);
    // canvasHeight keeps its default, so the logged size is taken from the image, cols by rows:
    // 800x600.
    p.canvasWidth = 5;  // product with height 0 is 0: the image size is used
    cv::Mat image = filled(600, 800);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(image)));
    const int size = capture.find("render: RenderImage() - size: 800x600");
    const int init = capture.find("render: Initializing context...");
    ASSERT_GE(size, 0);
    EXPECT_GT(init, size);
    ASSERT_GE(int(capture.lines().size()), init + 4);
    // The record dump follows "Initializing context..." and shows cloudfactor 0, while p keeps 90
    // below, so the engine logs its own copy of the record.
    EXPECT_EQ(capture.lines()[init + 1].rfind("render: center: 14.000000 bars: 0 cloudfactor: 0 ", 0), 0u)
        << capture.lines()[init + 1];
    EXPECT_TRUE(allWritten(image));
    // The caller's record is left as it was.
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.canvasWidth, 5);
    EXPECT_EQ(p.cloudfactor, 90);

    // A second request on a ready context adds exactly one line, the size line, with no new dump
    // or initialisation.
    const size_t before = capture.lines().size();
    image = filled(600, 800);
    ASSERT_TRUE(engine.RenderImage(p, test::viewOf(image)));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "render: RenderImage() - size: 800x600");
    EXPECT_TRUE(allWritten(image));
}

TEST_F(GeneratorTest, EmptyRequestAnswersFalseAndTheNextGoodOneInitialises) {
    Generator engine;
    RenderParams p;
    struct Case {
        int rows, cols;
    } cases[] = {{0, 0}, {5, 0}, {0, 7}, {1, 100000}};  // the last is wider than any framebuffer
    // Three cases have zero area and 1x100000 is wider than a framebuffer; each one logs a context
    // failure.
    for (const auto& c : cases) {
        cv::Mat empty(c.rows, c.cols, CV_8UC4);
        EXPECT_FALSE(engine.RenderImage(p, test::viewOf(empty))) << c.rows << "x" << c.cols;
    }
    EXPECT_EQ(capture.count("render: Could not create context!"), 4);
    // No failed request leaves a context behind, so the first good request initialises right after
    // its own size line.
    EXPECT_EQ(capture.count("render: Initializing context..."), 0);
    cv::Mat image = filled(12, 16);
    EXPECT_TRUE(engine.RenderImage(p, test::viewOf(image)));
    EXPECT_EQ(capture.count("render: Initializing context..."), 1);
    EXPECT_EQ(capture.find("render: Initializing context..."), capture.find("render: RenderImage() - size: 16x12") + 1);
    EXPECT_TRUE(allWritten(image));
}

TEST_F(GeneratorTest, WrongImageTypeAnswersFalseWithoutTouchingIt) {
    Generator engine;
    RenderParams p;
    cv::Mat rgb(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
    // A three-channel image is refused and its pixel (5, 5) still holds (1, 2, 3); the next
    // four-channel request on the same engine succeeds.
    EXPECT_FALSE(engine.RenderImage(p, test::viewOf(rgb)));
    EXPECT_EQ(rgb.at<cv::Vec3b>(5, 5), cv::Vec3b(1, 2, 3));
    cv::Mat image = filled(10, 10);
    EXPECT_TRUE(engine.RenderImage(p, test::viewOf(image)));
}

TEST_F(GeneratorTest, AntialiasReturnsTheRequestedSize) {
    struct Case {
        Projection projection;
        bool antialias;
        int rows, cols;
        const char* dumped;
    } cases[] = {
        {Projection::Globe, true, 33, 47, "spherical: 1 antialias: 1"},
        {Projection::Flat, true, 20, 40, "spherical: 0 antialias: 0"},  // ignored on the flat map
        {Projection::Globe, false, 9, 3, "spherical: 1 antialias: 0"},
    };
    for (const auto& c : cases) {
        // The log is captured per case, and the engine is destroyed inside the inner block, so its
        // whole output is in local before the search.
        LogCapture local;
        {
            Generator engine;
            RenderParams p;
            p.projection = c.projection;
            p.antialias = c.antialias;
            cv::Mat image = filled(c.rows, c.cols);
            // The buffer pointer is kept so the test can show the result went into the caller's
            // memory and was not reallocated.
            uchar* memory = image.data;
            ASSERT_TRUE(engine.RenderImage(p, test::viewOf(image))) << c.dumped;
            EXPECT_EQ(image.rows, c.rows);
            EXPECT_EQ(image.cols, c.cols);
            EXPECT_EQ(image.data, memory) << "written in place";
            EXPECT_TRUE(allWritten(image)) << c.dumped;
        }
        bool found = false;
        for (const auto& line : local.lines()) found |= line.find(c.dumped) != std::string::npos;
        EXPECT_TRUE(found) << c.dumped;
    }
}

// One Generator shared by two threads: their requests are served one at a
// time, each with its own record.
TEST_F(GeneratorTest, TwoThreadsShareOneGeneratorWithoutSeeingEachOther) {
    Generator engine;
    // A round counts only if rendering succeeds, the size is unchanged and every pixel was
    // written.
    auto worker = [&engine](int rows, int cols, Projection projection, int rounds, int* ok) {
        RenderParams p;
        p.projection = projection;
        p.antialias = true;
        for (int i = 0; i < rounds; ++i) {
            cv::Mat image = filled(rows, cols);
            if (engine.RenderImage(p, test::viewOf(image)) && image.rows == rows && image.cols == cols &&
                allWritten(image))
                ++*ok;
        }
    };
    int okA = 0, okB = 0;
    // The two threads use different sizes and projections, so any mixing of records would show up
    // in the size lines or the pixels.
    std::thread a(worker, 21, 34, Projection::Globe, 15, &okA);
    std::thread b(worker, 50, 13, Projection::Flat, 15, &okB);
    a.join();
    b.join();
    EXPECT_EQ(okA, 15);
    EXPECT_EQ(okB, 15);
    EXPECT_EQ(capture.count("render: RenderImage() - size: 34x21"), 15);
    EXPECT_EQ(capture.count("render: RenderImage() - size: 13x50"), 15);
    // Thirty requests from two threads were served by a single worker thread.
    EXPECT_EQ(capture.count("render: Entering thread..."), 1);
}

// Threads of this process named like the render worker. The driver names its
// own threads after the thread that started them, and they may outlive an engine.
std::set<long> workerNamedThreads() {
    std::set<long> tids;
    // If /proc cannot be opened the set is empty, and the later ASSERT_GT then fails.
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return tids;
    while (dirent* e = readdir(dir)) {
        // Skips the "." and ".." entries; every other entry is a thread id.
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name == "render-worker") tids.insert(std::stol(e->d_name));
    }
    closedir(dir);
    return tids;
}

// Scheduling policy of a thread of this process (field 41 of its stat).
int threadPolicy(long tid) {
    std::ifstream statFile("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    if (stat.empty()) return -1;
    // The name in parentheses may contain spaces, so parsing starts after the last ')'; the offset
    // +2 skips ") " and lands on field 3.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    // Fields are counted from 3, and the value at 41 is returned; -1 means the stat file was empty
    // or too short.
    for (int i = 3; i <= 41 && rest >> field; ++i)
        if (i == 41) return std::stoi(field);
    return -1;
}

TEST_F(GeneratorTest, WorkerTakesTheCallersPriority) {
    // Threads that already carry the name are recorded first, so the engine's worker is the new
    // one.
    const std::set<long> before = workerNamedThreads();
    Generator engine;
    // The worker is the oldest new thread of that name.
    long worker = -1;
    // The set is ordered by id, so this picks the lowest new id.
    for (long tid : workerNamedThreads())
        if (!before.count(tid)) {
            worker = tid;
            break;
        }
    ASSERT_GT(worker, 0);
    auto workerPolicy = [worker] { return threadPolicy(worker); };
    // The calling thread sets its own priority before the request, so the worker must pick up that
    // priority from the caller.
    auto renderAt = [&engine](ThreadPriority priority, bool* set, bool* ok) {
        *set = setCurrentThreadPriority(priority);
        const RenderParams p;
        cv::Mat image = filled(8, 8);
        *ok = engine.RenderImage(p, test::viewOf(image));
    };
    bool set = false, ok = false;
    std::thread idle(renderAt, ThreadPriority::Idle, &set, &ok);
    idle.join();
    ASSERT_TRUE(set && ok);
    EXPECT_EQ(workerPolicy(), SCHED_IDLE);

    // Back up to normal needs the right to raise priority (RLIMIT_NICE or root).
    std::thread normal(renderAt, ThreadPriority::Normal, &set, &ok);
    normal.join();
    ASSERT_TRUE(ok);
    // If the worker did not return to normal, a probe checks whether this process may raise a
    // thread from idle at all. The test is skipped only when it may not; otherwise the expectation
    // below fails.
    if (workerPolicy() != SCHED_OTHER) {
        int probe = 0;
        std::thread t([&] {
            setCurrentThreadPriority(ThreadPriority::Idle);
            probe = setCurrentThreadPriority(ThreadPriority::Normal) ? 1 : 2;
        });
        t.join();
        if (probe == 2) GTEST_SKIP() << "this user may not raise a thread from idle";
    }
    EXPECT_EQ(workerPolicy(), SCHED_OTHER);
}

}  // namespace
}  // namespace orbiscape
