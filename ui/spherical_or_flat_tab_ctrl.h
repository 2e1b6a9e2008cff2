// CSphericalOrFlatTabCtrl: the options dialog's tab control with the
// "Spherical" and "Flat" pages; leaving a page tells the dialog that the
// projection changes.
#pragma once

#include "ui/tab_ctrl_ssl.h"

namespace orbiscape {

class COrbiscapeDlg;

class CSphericalOrFlatTabCtrl : public CTabCtrlSSL {
    Q_OBJECT

public:
    explicit CSphericalOrFlatTabCtrl(QWidget* parent = nullptr);

    void setOwner(COrbiscapeDlg* owner) { owner_ = owner; }

protected:
    void OnPageDeactivating(int index, int pageId) override;

private:
    COrbiscapeDlg* owner_ = nullptr;
};

}  // namespace orbiscape
