/*
 * Parses the screensaver's arguments into SaverOptions in two passes. The first pass only marks
 * preview when any argument contains "/p". The second walks the options in order, consumes the
 * value after -window-id, -size and -delay, and stops at the first error with a one-line message.
 * The drawing target is settled after the walk: a window id from the line, else the environment's,
 * else -root, else the default own window. parseWindowId checks every digit itself before
 * strtoull, so signs, spaces and trailing text are refused.
 */
#include "screensaver/command_line.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace orbiscape {

namespace {
// Whole-string comparison; a prefix of a name does not match.
bool isOneOf(const std::string& arg, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (arg == n) return true;
    return false;
}
}  // namespace

bool parseWindowId(const std::string& text, unsigned long& id) {
    if (text.empty()) return false;
    // "0x" alone has size 2, so it takes the decimal path and fails on the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const size_t digitsFrom = hex ? 2 : 0;
    for (size_t i = digitsFrom; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c)) return false;
    }
    // errno is cleared so an ERANGE from strtoull, say on a 25-digit number, is caught below.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str() + digitsFrom, nullptr, hex ? 16 : 10);
    // X resource ids have 29 bits.
    if (errno != 0 || value == 0 || value > 0x1fffffffULL) return false;
    id = static_cast<unsigned long>(value);
    return true;
}

bool parseSaverCommandLine(const std::vector<std::string>& args, const char* envWindow, SaverOptions& options,
                           std::string& error) {
    // Reset first, so no value from an earlier call survives, even when parsing fails midway.
    options = SaverOptions{};
    bool haveWindowId = false;
    bool root = false;
    // A substring match, so preview is set even by an argument the second pass later rejects.
    for (const auto& arg : args)
        if (arg.find("/p") != std::string::npos) options.preview = true;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (isOneOf(arg, {"-window-id", "--window-id"})) {
            if (i + 1 >= args.size()) {
                error = "-window-id needs a window id";
                return false;
            }
            // The pre-increment consumes the value, so the loop does not read it again as an
            // option.
            if (!parseWindowId(args[++i], options.windowId)) {
                error = "bad window id: " + args[i];
                return false;
            }
            haveWindowId = true;
        } else if (isOneOf(arg, {"-root", "--root"})) {
            root = true;
        } else if (isOneOf(arg, {"-window", "--window", "/s", "/S"})) {
            // A window of its own: the default.
        } else if (isOneOf(arg, {"-config", "--config"}) || arg.rfind("/c", 0) == 0 || arg.rfind("/C", 0) == 0) {
            options.configure = true;
        } else if (isOneOf(arg, {"-h", "-help", "--help"})) {
            options.help = true;
        } else if (isOneOf(arg, {"-version", "--version"})) {
            options.version = true;
        } else if (isOneOf(arg, {"-fps", "--fps"})) {
            options.showFps = true;
        } else if (isOneOf(arg, {"-no-fps", "--no-fps"})) {
            options.showFps = false;
        } else if (isOneOf(arg, {"-clouds", "--clouds"})) {
            options.clouds = 1;
        } else if (isOneOf(arg, {"-no-clouds", "--no-clouds"})) {
            options.clouds = 0;
        } else if (isOneOf(arg, {"-size", "--size"})) {
            // A missing value reads as empty and fails the range check below with the same
            // message.
            const std::string value = i + 1 < args.size() ? args[++i] : std::string();
            // At most three digits keeps atoi from overflowing: "0400" is refused for its length
            // and "5" by the range.
            const bool digits =
                !value.empty() && value.size() <= 3 &&
                std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); });
            const int percent = digits ? std::atoi(value.c_str()) : 0;
            if (percent < 10 || percent > 400) {
                error = "-size needs a globe size from 10 to 400 percent";
                return false;
            }
            options.sphereSize = percent;
        } else if (isOneOf(arg, {"-delay", "--delay"})) {
            // Microseconds, as every xscreensaver hack takes them; a minute at most.
            const std::string value = i + 1 < args.size() ? args[++i] : std::string();
            char* end = nullptr;
            errno = 0;
            // The leading-digit test refuses a sign or a space that strtol would accept; such
            // input gets -1.
            const long micros = value.empty() || !std::isdigit(static_cast<unsigned char>(value[0]))
                                    ? -1
                                    : std::strtol(value.c_str(), &end, 10);
            // micros < 0 is tested first, so on the -1 path end is still null and is never read.
            if (micros < 0 || errno != 0 || *end != '\0' || micros > 60000000L) {
                error = "-delay needs microseconds from 0 to 60000000";
                return false;
            }
            options.delayMicros = micros;
        } else if (arg.find("/p") != std::string::npos) {
            // The preview mark; a window id may follow it, as the preview host gives one.
            unsigned long id = 0;
            // A following id is taken only when it parses and none is known yet; otherwise it is
            // read as the next option, where a bare number is unknown.
            if (i + 1 < args.size() && !haveWindowId && parseWindowId(args[i + 1], id)) {
                options.windowId = id;
                haveWindowId = true;
                ++i;
            }
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }

    // A window id on the line beats XSCREENSAVER_WINDOW, which beats -root.
    if (haveWindowId) {
        options.target = SaverTarget::Window;
    } else if (envWindow && *envWindow) {
        // An environment value that does not parse is an error, not a fall-back to -root.
        if (!parseWindowId(envWindow, options.windowId)) {
            error = std::string("bad window id in XSCREENSAVER_WINDOW: ") + envWindow;
            return false;
        }
        options.target = SaverTarget::Window;
    } else if (root) {
        options.target = SaverTarget::Root;
    }
    return true;
}

const char* saverUsage() {
    return "usage: orbiscapescr [-window-id ID | -root | -window] [/p] [-clouds | -no-clouds] [-size PERCENT]\n"
           "                    [-fps] [-delay USEC] [-config]\n"
           "  -window-id ID  draw into the window ID (decimal or 0x hex); also XSCREENSAVER_WINDOW\n"
           "  -root          draw on the root window\n"
           "  (none)         full screen until a key, a click or a mouse move\n"
           "  /p             preview: one picture, whatever the monitors\n"
           "  -clouds, -no-clouds  clouds or none, whatever the settings say\n"
           "  -size PERCENT  the globe's size, 10 to 400\n"
           "  -fps           the frame rate on standard error, once a second\n"
           "  -delay USEC    at least USEC microseconds between frames\n"
           "  --version      the version\n"
           "  -config, /c    nothing to configure here (use the options of orbiscape)\n";
}

}  // namespace orbiscape
