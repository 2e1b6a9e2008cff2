// The two projection pages of the options dialog: CSphericalTab (the globe's
// preview and its six trackbars) and CFlatTab (the map's preview and the crop
// check box).
#pragma once

#include <memory>

#include "ui/tab_page_ssl.h"

class QCheckBox;
class QSlider;
namespace Ui {
class SphericalTab;
class FlatTab;
}  // namespace Ui

namespace orbiscape {

class CMyStatic;

class CSphericalTab : public CTabPageSSL {
    Q_OBJECT

public:
    explicit CSphericalTab(QWidget* parent = nullptr);
    ~CSphericalTab() override;

    // Scrolls go to the dialog: the parent of the page's parent (the tab control).
    bool onHScroll(int code, int pos, QSlider* bar) override;

    CMyStatic* preview;
    QSlider* zoom;
    QSlider* latitude;
    QSlider* angleOfView;
    QSlider* offsetX;
    QSlider* offsetY;
    QSlider* sunBrightness;

private:
    std::unique_ptr<Ui::SphericalTab> ui_;
};

class CFlatTab : public CTabPageSSL {
    Q_OBJECT

public:
    explicit CFlatTab(QWidget* parent = nullptr);
    ~CFlatTab() override;

    CMyStatic* preview;
    QCheckBox* crop;

private:
    std::unique_ptr<Ui::FlatTab> ui_;
};

}  // namespace orbiscape
