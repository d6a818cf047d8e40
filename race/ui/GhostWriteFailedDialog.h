#pragma once

#include "ui/dialogs/GenericDialogs.h"

namespace kiln {

// The confirm dialog shown when a ghost could not be written; it can only be
// acknowledged unless the opener allows cancelling.
class GhostWriteFailedDialogController : public ConfirmDialogController {
    KILN_REFLECT(GhostWriteFailedDialogController)

public:
    bool AllowCancel = false;

protected:
    void OnBeforeTransitionIn() override;
};

}  // namespace kiln
