#include "ui/projection_pages.h"

#include "ui/control_ids.h"
#include "ui/my_static.h"
#include "ui_flat_tab.h"
#include "ui_spherical_tab.h"

namespace orbiscape {

namespace {
// Width of the column beside the preview, in dialog units: both pages keep it
// the same, so both previews have the same size.
constexpr int kControlsColumn = 240;
}  // namespace

CSphericalTab::CSphericalTab(QWidget* parent) : CTabPageSSL(parent), ui_(std::make_unique<Ui::SphericalTab>()) {
    ui_->setupUi(this);
    ui_->controls->setFixedWidth(dialogUnits(this, kControlsColumn, 0).width());
    preview = ui_->preview;
    zoom = ui_->zoom;
    latitude = ui_->latitude;
    angleOfView = ui_->angleOfView;
    offsetX = ui_->offsetX;
    offsetY = ui_->offsetY;
    sunBrightness = ui_->sunBrightness;
    connectPageControls();
}

CSphericalTab::~CSphericalTab() = default;

bool CSphericalTab::onHScroll(int code, int pos, QSlider* bar) {
    QWidget* tabs = parentWidget();
    MessageTarget* dialog = tabs ? targetAbove(tabs) : nullptr;
    return dialog && dialog->onHScroll(code, pos, bar);
}

CFlatTab::CFlatTab(QWidget* parent) : CTabPageSSL(parent), ui_(std::make_unique<Ui::FlatTab>()) {
    ui_->setupUi(this);
    ui_->controls->setFixedWidth(dialogUnits(this, kControlsColumn, 0).width());
    preview = ui_->preview;
    crop = ui_->crop;
    connectPageControls();
}

CFlatTab::~CFlatTab() = default;

}  // namespace orbiscape
