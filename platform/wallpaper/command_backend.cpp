// The user's own command (WallpaperCommand): an argument template run without
// a shell, plus the two backends that run nothing.
#include <string>
#include <vector>

#include "platform/wallpaper/backends.h"

namespace orbiscape::wallpaper {

namespace {

// Runs the user's template, expanded with the request's values, through the base class's run.
class CommandBackend : public WallpaperBackend {
public:
    CommandBackend(const std::string& commandTemplate, Limit limit)
        : WallpaperBackend(limit), template_(commandTemplate) {}

    std::string name() const override { return "WallpaperCommand"; }

    bool apply(const WallpaperRequest& request) override {
        std::vector<std::string> words;
        std::string error;
        // The template is split on every apply, so an invalid template fails each request through
        // fail rather than at construction.
        if (!splitCommandTemplate(template_, words, &error)) {
            fail(error);
            return false;
        }
        return run(expandCommandTemplate(words, request));
    }

private:
    std::string template_;
};

class NoBackend : public WallpaperBackend {
public:
    // No time limit is set because this backend runs nothing.
    NoBackend() : WallpaperBackend(Limit(0)) {}
    std::string name() const override { return "none"; }
    bool apply(const WallpaperRequest&) override { return true; }
};

class UnavailableBackend : public WallpaperBackend {
public:
    // The name and reason are supplied by the caller, so a failure names the backend that was
    // asked for, not this class.
    UnavailableBackend(const std::string& name, const std::string& why)
        : WallpaperBackend(Limit(0)), name_(name), why_(why) {}
    std::string name() const override { return name_; }
    bool apply(const WallpaperRequest&) override {
        fail(why_);
        return false;
    }

private:
    std::string name_, why_;
};

}  // namespace

std::unique_ptr<WallpaperBackend> makeCommandBackend(const std::string& commandTemplate, Limit limit) {
    return std::make_unique<CommandBackend>(commandTemplate, limit);
}

std::unique_ptr<WallpaperBackend> makeNoBackend() { return std::make_unique<NoBackend>(); }

std::unique_ptr<WallpaperBackend> makeUnavailableBackend(const std::string& name, const std::string& why) {
    return std::make_unique<UnavailableBackend>(name, why);
}

}  // namespace orbiscape::wallpaper
