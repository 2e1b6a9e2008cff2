/*
 * Keeps each wallpaper backend's earlier wallpaper in the state folder and later gives it back.
 * Each record is two files named by keyOf: a .txt holding the backend's values and, when there was
 * one, a .png picture. The .txt marks that a record exists. Remembering writes it last, and only
 * when none is there yet. Restoring removes both files only after the backend accepted them.
 */
#include "service/previous_wallpaper.h"

#include <cctype>
#include <cstdio>

#include "platform/os/atomic_file.h"
#include "platform/os/log.h"
#include "platform/store/keyfile_store.h"
#include "platform/wallpaper/wallpaper_backend.h"
#include "renderer/bitmap_file.h"

namespace orbiscape {

constexpr Log kLog{"wallpaper"};

namespace fs = std::filesystem;

namespace {

// The file name a backend's kept wallpaper goes under: its name in lower-case
// letters and digits, e.g. "gnome-gsettings".
std::string keyOf(const WallpaperBackend& backend) {
    // E.g. "  KDE Plasma 6! ": the leading spaces add nothing, each run of other characters
    // becomes one '-', and the trailing '-' is popped, giving "kde-plasma-6".
    std::string key;
    for (unsigned char c : backend.name()) {
        if (std::isalnum(c))
            key += char(std::tolower(c));
        else if (!key.empty() && key.back() != '-')
            key += '-';
    }
    while (!key.empty() && key.back() == '-') key.pop_back();
    return key.empty() ? "desktop" : key;
}

std::string readText(const fs::path& path, bool& found) {
    std::string text;
    // found tells an absent file from an empty one: a failed open leaves it false and the text
    // empty.
    found = false;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        found = true;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

fs::path previousWallpaperFolder() { return KeyFileStore::stateFolder() / "previous-wallpaper"; }

void rememberPreviousWallpaper(WallpaperBackend& backend, const std::string& dataFolder) {
    const fs::path folder = previousWallpaperFolder();
    const std::string key = keyOf(backend);
    const fs::path values = folder / (key + ".txt");
    std::error_code ec;
    // Only the first call that writes a record keeps anything; later calls leave that record as it
    // is.
    if (fs::exists(values, ec)) return;
    PreviousWallpaper previous;
    // Not told now, asked again at the next picture.
    if (!backend.readCurrent(previous)) return;
    // Orbiscape's own pictures, as a path or a URI, are no wallpaper to give back.
    if (!dataFolder.empty() && (previous.values.find(dataFolder) != std::string::npos ||
                                previous.values.find(fileUri(dataFolder)) != std::string::npos))
        previous = PreviousWallpaper();
    // The picture goes first, and a failure returns before the .txt exists, so the next call tries
    // the whole record again. A record emptied above still writes an empty .txt, which is kept as
    // "nothing".
    fs::create_directories(folder, ec);
    std::string error;
    if (!previous.picture.empty() && !writeImageFile((folder / (key + ".png")).string(), previous.picture, &error)) {
        kLog.warning("Could not keep the desktop's picture: %s", error.c_str());
        return;
    }
    if (!writeFileAtomically(values.string(), previous.values.data(), previous.values.size(), &error))
        kLog.warning("Could not keep the desktop's wallpaper settings: %s", error.c_str());
    else
        kLog.debug("Kept the wallpaper %s showed before, for /uninstall", backend.name().c_str());
}

bool restorePreviousWallpaper(WallpaperBackend& backend) {
    const fs::path folder = previousWallpaperFolder();
    const std::string key = keyOf(backend);
    bool found = false;
    PreviousWallpaper previous;
    previous.values = readText(folder / (key + ".txt"), found);
    std::error_code ec;
    const fs::path picture = folder / (key + ".png");
    if (fs::exists(picture, ec)) previous.pictureFile = picture.string();
    // An empty record: the desktop showed nothing of its own to give back.
    const bool kept = found && (!previous.values.empty() || !previous.pictureFile.empty());
    // nullptr asks the backend for its own default. On a refusal the files stay, so a later
    // restore can try again; errors removing them are ignored.
    if (!backend.restore(kept ? &previous : nullptr)) return false;
    kLog.info(kept ? "Gave %s back the wallpaper it had" : "Gave %s back its own default wallpaper",
              backend.name().c_str());
    fs::remove(folder / (key + ".txt"), ec);
    fs::remove(picture, ec);
    return true;
}

}  // namespace orbiscape
