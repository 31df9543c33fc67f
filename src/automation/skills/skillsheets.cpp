/*
 * Connects the skill browser to the hosted sheet: registerViews() hands over makeSkillBrowser(),
 * which builds the browser inside the frame's dialog and lets the browser's dismiss request reject
 * that dialog.
 */
#include "skillsheets.h"

#include "automation/skills/skillbrowsersheet.h"
#include "automation/skills/skillrunner.h"
#include "platform/skillcatalog.h"
#include "workspace/hostedsheetframe.h"

#include <QDialog>
#include <QPointer>

namespace {

QWidget* makeSkillBrowser(HostedSheetFrame& frame)
{
    QDialog& sheet = frame.dialog();
    frame.hideFrameButtons();
    auto* browser = new SkillBrowserSheet(SkillCatalog::shared(), SkillRunner::shared(), &sheet);
    // The dialog is also the connection's context, so the connection ends with it.
    QObject::connect(browser, &SkillBrowserSheet::dismissRequested, &sheet, [dialog = QPointer<QDialog>(&sheet)] {
        if (dialog)
            dialog->reject();
    });
    return browser;
}

} // namespace

namespace SkillSheets {

void registerViews()
{
    static const bool registered = [] {
        HostedSheetFrame::registerContent(HostedSheetFrame::Kind::skillBrowser, makeSkillBrowser);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace SkillSheets
