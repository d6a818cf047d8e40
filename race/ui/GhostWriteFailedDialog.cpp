/*
 * Lets the base dialog prepare itself, then shows or hides the cancel button according to the
 * opener's setting before the dialog appears.
 */
#include "race/ui/GhostWriteFailedDialog.h"

#include "engine/scene/GameObject.h"

namespace kiln {

KILN_FIELD_TABLE(GhostWriteFailedDialogController, ConfirmDialogController)

void GhostWriteFailedDialogController::OnBeforeTransitionIn() {
    ConfirmDialogController::OnBeforeTransitionIn();
    if (ConfirmDialogView* view = View(); view != nullptr && view->CancelButton) {
        view->CancelButton->gameObject()->SetActive(AllowCancel);
    }
}

}  // namespace kiln
