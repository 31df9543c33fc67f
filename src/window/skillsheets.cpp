/*
 * Supplies the skill browser as the content of a hosted sheet and closes that sheet when the
 * browser asks to be dismissed.
 */
#include "skillsheets.h"

#include "automation/skills/skillbrowsersheet.h"
#include "automation/skills/skillrunner.h"
#include "hostedsheet.h"
#include "platform/skillcatalog.h"

#include <QPointer>

namespace {

QWidget* makeSkillBrowser(HostedSheet& sheet)
{
    sheet.hideFrameButtons();
    auto* browser = new SkillBrowserSheet(SkillCatalog::shared(), SkillRunner::shared(), &sheet);
    QObject::connect(browser, &SkillBrowserSheet::dismissRequested, &sheet, [frame = QPointer<HostedSheet>(&sheet)] {
        if (frame)
            frame->reject();
    });
    return browser;
}

} // namespace

namespace SkillSheets {

void registerViews()
{
    // The initialiser of a function-local static runs once, so further calls do not register the
    // factory again.
    static const bool registered = [] {
        HostedSheet::registerContent(HostedSheet::Kind::skillBrowser, makeSkillBrowser);
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace SkillSheets
