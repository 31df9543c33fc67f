/*
 * Builds, once per test class, skills and windows that differ in known ways, so that a test can
 * tell from ids, titles and frames what a palette did. ActionPaletteTest holds the shared state,
 * while the free functions read a palette's widgets or wait for its result. Its set-up and
 * clean-up methods are plain protected methods, not slots, so Qt Test does not run them by itself
 * and a derived test has to call them from its own slots. initTestCase comes before the others,
 * since init and the tests rely on the folders and windows it makes.
 */
#pragma once

// What the action palette's tests share: a vault with scripted actions and skills, a
// window's palette, and the interface language each test sets.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "automation/actionpalettelisting.h"
#include "automation/actionprecondition.h"
#include "automation/actionrunner.h"
#include "automation/scriptactioncatalog.h"
#include "automation/scriptedexports.h"
#include "automation/scripterrortext.h"
#include "automation/scriptingbridge.h"
#include "automation/skills/skillactions.h"
#include "automation/skills/skillrunner.h"
#include "automation/skills/skillrunnererror.h"
#include "automation/views/actionpalettesheet.h"
#include "automation/views/actionparamsheet.h"
#include "automationtesting.h"
#include "interfacelanguage.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/vaultenumerationmode.h"
#include "testenvironment.h"
#include "textshownwhole.h"
#include "workspace/workspaceviewmodel.h"

using namespace Qt::StringLiterals;


namespace actionpalettefixture {

inline SkillManifest skill(const QString& id, const QString& title, SkillType type,
                           const std::optional<QString>& description, const QString& promptTemplate,
                           const QList<SkillInput>& inputs)
{
    SkillManifest m;
    m.formatVersion = u"1.0"_s;
    // The id fills the first two fields, so a test tells skills apart by id and title alone.
    m.skill = SkillInfo{id, id, title, description, std::nullopt, 1};
    m.manifest.type = type;
    m.manifest.promptTemplate = promptTemplate;
    m.manifest.inputs = inputs;
    return m;
}

// Keeps order and duplicates, so comparing the result also checks the sorting of a listing.
inline QStringList ids(const QList<ScriptAction>& actions)
{
    QStringList list;
    for (const ScriptAction& action : actions)
        list << action.id;
    return list;
}

// The section titles the palette shows now (its scroll area's current content only).
inline QStringList shownSectionTitles(const ActionPaletteSheet& palette)
{
    QStringList titles;
    const QWidget* content = palette.findChild<QScrollArea*>()->widget();
    // Sections are found by object name, which lets the same lookup serve whatever language their
    // titles are in.
    for (const QLabel* label : content->findChildren<QLabel*>(QRegularExpression(u"^section:"_s)))
        titles << label->text();
    return titles;
}

// The rows the palette shows as selected, framed in the accent colour, by action id.
inline QStringList framedRows(const ActionPaletteSheet& palette)
{
    // The match is on text: HexArgb writes the alpha too, as in "solid #ff3366cc", and a row whose
    // style sheet spells the same colour another way is not counted.
    const QString frame = u"solid "_s + palette.palette().color(QPalette::Highlight).name(QColor::HexArgb);
    QStringList framed;
    const QWidget* content = palette.findChild<QScrollArea*>()->widget();
    for (const QAbstractButton* row : content->findChildren<QAbstractButton*>(QRegularExpression(u"^action:"_s)))
        if (row->styleSheet().contains(frame))
            framed << row->objectName().section(u':', 1);
    // Cuts only at the first colon, so "action:skill:zeta" gives "skill:zeta".
    return framed;
}

// Returns a copy of the banner. If the palette is idle and already shows one, that one is returned
// at once, even if an earlier run left it.
inline ActionResult awaitBanner(ActionPaletteSheet& palette)
{
    // The spy has to exist before the wait, as it records only what is emitted after its creation.
    QSignalSpy shown(&palette, &ActionPaletteSheet::resultShown);
    if (!palette.isRunning() && palette.resultBanner())
        return *palette.resultBanner();
    // qFatal ends the whole test program, because a helper that returns a value cannot leave
    // through QVERIFY.
    if (!shown.wait(30000))
        qFatal("no result shown");
    return *palette.resultBanner();
}

const QString zetaTemplate = u"Notes on {{topic}}"_s;

class ActionPaletteTest : public QObject {
protected:
    QTemporaryDir m_root;
    std::unique_ptr<SkillRunner> m_skills;
    // Beta is the window the palette belongs to; Gamma was created after it (so the
    // scripting target); Alpha is the first recent vault, open in no window and bound
    // to a cloud workspace.
    std::unique_ptr<WorkspaceViewModel> m_beta;
    std::unique_ptr<WorkspaceViewModel> m_gamma;
    std::unique_ptr<WorkspaceViewModel> m_empty;
    // The palette's German texts are those of the catalogue; most tests below read them.
    std::unique_ptr<InterfaceLanguage> m_language;

    QString vault(const QString& name) const { return m_root.filePath(name); }

    // Replaces the whole list; false leaves it empty.
    void setRecentVaults(bool any)
    {
        QList<RecentVault> recent;
        if (any) {
            RecentVault alpha;
            alpha.id = QUuid::createUuid();
            alpha.path = vault(u"Alpha"_s);
            alpha.displayName = u"Alpha"_s;
            alpha.mirrorWorkspaceId = u"ws-alpha"_s;
            // Beta starts as a copy of Alpha, so the id must be renewed and the workspace binding
            // cleared, or both entries would share them.
            RecentVault beta = alpha;
            beta.id = QUuid::createUuid();
            beta.path = vault(u"Beta"_s);
            beta.displayName = u"Beta"_s;
            beta.mirrorWorkspaceId.reset();
            recent = {alpha, beta};
        }
        AppSettings::shared().setRecentVaults(recent);
    }

    // The pointer stays owned by the fixture and is valid until cleanupTestCase. Any other name,
    // "gamma" included, gives null.
    WorkspaceViewModel* window(const QString& name)
    {
        if (name == u"beta")
            return m_beta.get();
        if (name == u"empty")
            return m_empty.get();
        return nullptr;
    }

    void initTestCase()
    {
        TestEnvironment::isolate();
        for (const char* name : {"Alpha", "Beta", "Gamma"})
            QVERIFY(QDir().mkpath(vault(QString::fromLatin1(name))));
        m_skills = std::make_unique<SkillRunner>(m_root.filePath(u"Skills"_s));
        // Two inputs are both named tone and differ only in "dry" and "warm", which gives tests a
        // duplicate name to work with; the template uses topic alone.
        QList<SkillInput> zetaInputs{SkillInput{u"topic"_s, u"string"_s, true, std::nullopt, u"What about"_s},
                                     SkillInput{u"tone"_s, u"string"_s, false, u"dry"_s, std::nullopt},
                                     SkillInput{u"tone"_s, u"string"_s, false, u"warm"_s, std::nullopt}};
        QVERIFY(m_skills->installSkill(
            skill(u"zeta"_s, u"Zeta"_s, SkillType::prompt, std::nullopt, zetaTemplate, zetaInputs)));
        QVERIFY(m_skills->installSkill(
            skill(u"alpha-tool"_s, u"alpha"_s, SkillType::tool, u"Formats Markdown tables"_s, u"tables"_s, {})));
        SkillActions::connectRunner(*m_skills);

        m_empty = std::make_unique<WorkspaceViewModel>();
        m_beta = std::make_unique<WorkspaceViewModel>();
        m_beta->openVault(vault(u"Beta"_s), VaultEnumerationMode::lazyTree);
        QVERIFY(m_beta->activeVault());
        m_beta->createNewDocument();
        m_gamma = std::make_unique<WorkspaceViewModel>();
        m_gamma->openVault(vault(u"Gamma"_s), VaultEnumerationMode::lazyTree);
        QVERIFY(m_gamma->activeVault());
        // Checks the order of creation above: were Beta the target too, an action landing in the
        // wrong window would go unnoticed.
        QCOMPARE(WorkspaceViewModel::scriptingTarget(), m_gamma.get());
    }

    // Restores the language and recent vaults before each test, whatever the previous one set.
    void init()
    {
        m_language = std::make_unique<InterfaceLanguage>(AppLanguage::de);
        setRecentVaults(true);
    }

    void cleanup() { m_language.reset(); }

    void cleanupTestCase()
    {
        m_gamma.reset();
        m_beta.reset();
        m_empty.reset();
    }
};

} // namespace actionpalettefixture
