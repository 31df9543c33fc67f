/*
 * Supplies the action palette as the content of a hosted sheet: registerViews hands HostedSheet
 * the builder for that kind, and the builder makes the palette as a child of the sheet it is
 * given.
 */
#include "actionsheets.h"

#include "automation/skills/skillrunner.h"
#include "automation/views/actionpalettesheet.h"
#include "contentview.h"
#include "hostedsheet.h"

#include <QPointer>

namespace {

QWidget* makeActionPalette(HostedSheet& sheet)
{
    // Null when the sheet's parent is not a ContentView; the palette then gets no view model.
    auto* window = qobject_cast<ContentView*>(sheet.parentWidget());
    sheet.hideFrameButtons();
    auto* palette = new ActionPaletteSheet(window ? window->viewModel() : nullptr, SkillRunner::shared(), &sheet);
    QObject::connect(palette, &ActionPaletteSheet::dismissRequested, &sheet, [frame = QPointer<HostedSheet>(&sheet)] {
        if (frame)
            frame->reject();
    });
    return palette;
}

} // namespace

namespace ActionSheets {

void registerViews()
{
    // The initialiser of a local static runs once, so calling registerViews again registers
    // nothing twice.
    static const bool registered = [] {
        HostedSheet::registerContent(HostedSheet::Kind::actionPalette, makeActionPalette);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace ActionSheets
