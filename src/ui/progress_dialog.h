#pragma once
// The progress dialog of long file work: cancellable, and shown only when the work lasts
// longer than the window's delay. While it is up the window is blocked, so letting
// events run is safe.
#include <QProgressDialog>

namespace terravant::ui {

inline void prepare_progress_dialog(QProgressDialog& dialog, int delay_ms) {
    dialog.setWindowTitle(QStringLiteral("Terravant"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(delay_ms);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
}

}  // namespace terravant::ui
