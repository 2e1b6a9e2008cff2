/*
 * Passes each page departure to the dialog as a projection change, with the id of the page being
 * left.
 */
#include "ui/spherical_or_flat_tab_ctrl.h"

#include "ui/orbiscape_dlg.h"

namespace orbiscape {

CSphericalOrFlatTabCtrl::CSphericalOrFlatTabCtrl(QWidget* parent) : CTabCtrlSSL(2, 2, parent) {}

void CSphericalOrFlatTabCtrl::OnPageDeactivating(int index, int pageId) {
    (void)index;
    if (owner_) owner_->OnProjectionChanged(pageId);
}

}  // namespace orbiscape
