// The options dialog's preview round trip while a trackbar is dragged: every
// position renders the preview synchronously through the dialog's Generator
// and paints it, at the preview control's size (the dialog at its default
// size and at its smallest). Settings go to a private folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEventLoop>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "renderer/generator.h"
#include "settings/image_catalog.h"
#include "ui/options_dialog.h"
#include "ui/preview_view.h"

namespace {

namespace fs = std::filesystem;

using orbiscape::OptionsDialog;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_preview";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        char dir[] = "/tmp/orbiscape-bench-preview-XXXXXX";
        if (mkdtemp(dir)) {
            setenv("XDG_CONFIG_HOME", dir, 1);
            setenv("XDG_DATA_HOME", dir, 1);
        }
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Opens the dialog (spherical or flat, default or smallest size) and waits for
// its first preview.
std::unique_ptr<OptionsDialog> openDialog(bool spherical, bool smallest) {
    app();
    orbiscape::ImageCatalog catalog;
    catalog.DataFolder = (fs::temp_directory_path() / "orbiscape-bench-preview-data").string();
    catalog.ImagesFolder = ORBISCAPE_IMAGES_DIR;
    auto dlg = std::make_unique<OptionsDialog>(catalog);
    QEventLoop firstPreview;
    QObject::connect(dlg.get(), &OptionsDialog::previewRendered, &firstPreview, &QEventLoop::quit);
    QTimer::singleShot(60000, &firstPreview, &QEventLoop::quit);
    if (smallest) dlg->resize(1, 1);
    dlg->show();
    firstPreview.exec();
    if (!spherical) dlg->tabs()->setCurrentIndex(1);  // the flat map
    QApplication::processEvents();
    return dlg;
}

void dragRoundTrip(benchmark::State& state, bool spherical) {
    auto dlg = openDialog(spherical, state.range(0) != 0);
    // The flat page has no slider; the night brightness slider is the dialog's own.
    QSlider* bar = spherical ? dlg->findChild<QSlider*>(QStringLiteral("SphericalLatitude")) : nullptr;
    QSlider* night = dlg->findChild<QSlider*>(QStringLiteral("NightShadow"));
    orbiscape::PreviewView* preview = spherical ? dlg->globePreview() : dlg->flatPreview();
    int failures = 0;
    QObject::connect(dlg.get(), &OptionsDialog::previewRendered, [&](bool ok) { failures += ok ? 0 : 1; });
    int step = 0;
    for (auto _ : state) {
        QSlider* moved = bar ? bar : night;
        moved->setSliderPosition(moved->minimum() + (step++ * 7) % (moved->maximum() - moved->minimum()));
        preview->repaint();  // shown, not only rendered
    }
    const QSize size = preview->clientPixelSize();
    state.counters["previews_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
    state.counters["failed"] = failures;
}

void BM_PreviewDragSpherical(benchmark::State& state) { dragRoundTrip(state, true); }
void BM_PreviewDragFlat(benchmark::State& state) { dragRoundTrip(state, false); }

// Argument: 0 = the dialog's default size, 1 = its smallest size.
BENCHMARK(BM_PreviewDragSpherical)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDragFlat)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
