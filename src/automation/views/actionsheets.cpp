/*
 * Registers a factory that fills a hosted sheet's dialog with an action palette for the frame's
 * workspace and closes that dialog when the palette asks to be dismissed.
 */
#include "actionsheets.h"

#include "automation/skills/skillrunner.h"
#include "automation/views/actionpalettesheet.h"
#include "workspace/hostedsheetframe.h"

#include <QDialog>
#include <QPointer>

namespace {

QWidget* makeActionPalette(HostedSheetFrame& frame)
{
    QDialog& sheet = frame.dialog();
    frame.hideFrameButtons();
    auto* palette = new ActionPaletteSheet(frame.workspace(), SkillRunner::shared(), &sheet);
    // The guarded pointer makes a request that arrives after the dialog is gone do nothing.
    QObject::connect(palette, &ActionPaletteSheet::dismissRequested, &sheet, [dialog = QPointer<QDialog>(&sheet)] {
        if (dialog)
            dialog->reject();
    });
    return palette;
}

} // namespace

namespace ActionSheets {

void registerViews()
{
    static const bool registered = [] {
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::actionPalette, makeActionPalette);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace ActionSheets
