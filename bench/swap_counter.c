/* Counts the buffer swaps (GLX or EGL) of any program it is preloaded into, so that two
 * programs can be compared frame for frame. Every second or so it appends
 * "<seconds since the first swap> <swaps so far>" to the file named by
 * SWAP_COUNTER_FILE. Built and used by compare-glplanet.sh. */
#define _GNU_SOURCE
#include <EGL/egl.h>
#include <GL/glx.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static void counted(void) {
    static double first, lastReport;
    static long swaps;
    double now = seconds();
    if (swaps++ == 0) first = lastReport = now;
    if (now - lastReport >= 1.0) {
        lastReport = now;
        const char* path = getenv("SWAP_COUNTER_FILE");
        FILE* f = path ? fopen(path, "a") : NULL;
        if (f) {
            fprintf(f, "%.3f %ld\n", now - first, swaps);
            fclose(f);
        }
    }
}

void glXSwapBuffers(Display* display, GLXDrawable drawable) {
    static void (*real)(Display*, GLXDrawable);
    if (!real) real = (void (*)(Display*, GLXDrawable))dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    counted();
}

/* xscreensaver's GL hacks draw through EGL. */
EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface) {
    static EGLBoolean (*real)(EGLDisplay, EGLSurface);
    if (!real) real = (EGLBoolean(*)(EGLDisplay, EGLSurface))dlsym(RTLD_NEXT, "eglSwapBuffers");
    EGLBoolean ok = real(display, surface);
    counted();
    return ok;
}
