/*
 * Puts each vault mode question to the user and turns the answer into calls on the view model. A
 * flag that goes up queues the matching present method, which checks the flag again, asks, lowers
 * the flag and only then acts on the answer. Opening a folder either goes straight to the model or
 * parks the folder there and raises the heuristic flag, so the model holds the state that links
 * the two halves.
 */
#include "vaultmodedialogs.h"

#include "asker.h"
#include "foundation/commandbus.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "workspaceviewmodel.h"

namespace {

QString text(const char* key)
{
    return L10n::f(QString::fromLatin1(key));
}

// Runs step on the model's thread once control is back in the event loop, so that a
// flag raised in the middle of an operation is asked about after it.
template <class Step>
void later(QObject* context, Step step)
{
    // The queued call belongs to context: if that object is destroyed first, Qt drops the step, so
    // a step that captures this never runs on a dead object.
    QMetaObject::invokeMethod(context, std::move(step), Qt::QueuedConnection);
}

} // namespace

VaultModeDialogs::VaultModeDialogs(WorkspaceViewModel& model, Asker& asker, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_asker(asker)
{
    // The signal tells of a change, not of its direction, so the flag itself is read and lowering
    // it asks nothing.
    connect(&model, &WorkspaceViewModel::showCapReachedDialogChanged, this, [this] {
        if (m_model.showCapReachedDialog())
            later(this, [this] { presentCapReached(); });
    });
    connect(&model, &WorkspaceViewModel::showVaultModeDowngradeDialogChanged, this, [this] {
        if (m_model.showVaultModeDowngradeDialog())
            later(this, [this] { presentDowngrade(); });
    });
    connect(&model, &WorkspaceViewModel::showVaultHeuristicDialogChanged, this, [this] {
        if (m_model.showVaultHeuristicDialog())
            later(this, [this] { presentHeuristic(); });
    });
}

// With a lazy score of 2 and an indexed score of 2 the folder opens at once as indexed; with 3 and
// 5 the question comes first, although indexed is proposed.
void VaultModeDialogs::openFolder(const QString& folderPath)
{
    const int lazyScore = VaultEnumerationModes::computeLazyBias(folderPath, m_model.volumeProbe());
    const int indexedScore = VaultEnumerationModes::computeIndexedBias(folderPath, m_model.volumeProbe());
    const VaultEnumerationMode proposed =
        indexedScore >= lazyScore ? VaultEnumerationMode::indexedVault : VaultEnumerationMode::lazyTree;
    if (lazyScore < 3) {
        m_model.openVault(folderPath, proposed);
        return;
    }
    // Folder and mode are set before the flag goes up, so that whatever reacts to the flag finds
    // them; presentHeuristic() takes the folder from here.
    m_model.setPendingVaultURL(folderPath);
    m_model.setPendingVaultMode(proposed);
    m_model.setShowVaultHeuristicDialog(true);
}

void VaultModeDialogs::presentCapReached()
{
    // The flag may have been lowered between the queuing and this call, for instance by an earlier
    // call that got its answer.
    if (!m_model.showCapReachedDialog())
        return;
    // The button that leaves everything as it is comes first, as the default.
    const Asker::Answer answer = m_asker.ask(Asker::Question{
        Asker::Style::warning,
        text("vault.mode.cap_reached.title"),
        text("vault.mode.cap_reached.message"),
        {text("vault.mode.cap_reached.button.continue"), text("vault.mode.cap_reached.button.switch_lazy"),
         text("vault.mode.cap_reached.button.raise")},
    });
    m_model.setShowCapReachedDialog(false);
    if (answer == Asker::secondButton) {
        // The switch runs from the event loop after this method has returned, so the model is held
        // weakly and looked at again then.
        const QPointer<WorkspaceViewModel> model(&m_model);
        later(this, [model] {
            if (model)
                model->switchMode(VaultEnumerationMode::lazyTree);
        });
    } else if (answer == Asker::thirdButton) {
        CommandBus::shared().post(QStringLiteral("openPreferences"));
        CommandBus::shared().post(QStringLiteral("selectVaultSettingsTab"));
    }
}

void VaultModeDialogs::presentDowngrade()
{
    if (!m_model.showVaultModeDowngradeDialog())
        return;
    const Asker::Answer answer = m_asker.ask(Asker::Question{
        Asker::Style::warning,
        text("vault.mode.downgrade.title"),
        text("vault.mode.downgrade.message"),
        {text("general.ok"), text("vault.mode.downgrade.dont_ask_again"), text("general.cancel")},
    });
    // The second button agrees as well as silencing later warnings; any other answer but the first
    // leaves the mode alone.
    const bool confirmed = answer == Asker::firstButton || answer == Asker::secondButton;
    if (answer == Asker::secondButton) {
        AppSettings& settings = AppSettings::shared();
        settings.setHasSuppressedVaultModeDowngradeWarning(true);
        settings.saveSettings();
    }
    m_model.setShowVaultModeDowngradeDialog(false);
    if (confirmed) {
        const QPointer<WorkspaceViewModel> model(&m_model);
        later(this, [model] {
            if (model)
                model->switchMode(VaultEnumerationMode::lazyTree);
        });
    }
}

void VaultModeDialogs::presentHeuristic()
{
    if (!m_model.showVaultHeuristicDialog())
        return;
    // Lazy mode is the default whatever the scores proposed.
    const Asker::Answer answer = m_asker.ask(Asker::Question{
        Asker::Style::warning,
        text("vault.mode.heuristic.title"),
        text("vault.mode.heuristic.message"),
        {text("vault.mode.heuristic.button.lazy"), text("vault.mode.heuristic.button.force_indexed"),
         text("general.cancel")},
    });
    m_model.setShowVaultHeuristicDialog(false);
    // The folder is copied out before the pending values are cleared, which happens for every
    // answer, so a cancelled choice leaves nothing behind.
    const std::optional<QString> folder = m_model.pendingVaultURL();
    m_model.setPendingVaultURL(std::nullopt);
    m_model.setPendingVaultMode(std::nullopt);
    if (!folder)
        return;
    // The user's button alone decides the mode here; the proposed one is not consulted, and any
    // further answer opens nothing.
    if (answer == Asker::firstButton)
        m_model.openVault(*folder, VaultEnumerationMode::lazyTree);
    else if (answer == Asker::secondButton)
        m_model.openVault(*folder, VaultEnumerationMode::indexedVault);
}
