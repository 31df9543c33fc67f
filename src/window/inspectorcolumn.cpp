/*
 * Decides which document the inspector describes and carries skill runs from the request to the
 * inserted text. refresh compares the current choice with the last one announced and emits a
 * signal only on a difference. A run remembers the id of its document, and when the answer comes
 * that id is looked up among the open tabs again, so switching tabs or columns in between does not
 * redirect the output.
 */
#include "inspectorcolumn.h"

#include "panels/skillrunclient.h"
#include "panels/skillruntext.h"
#include "settings/l10n.h"
#include "splitviewcontroller.h"
#include "windowlog.h"
#include "workspace/workspaceviewmodel.h"

#include <QPointer>

InspectorColumn::InspectorColumn(WorkspaceViewModel& model, SplitViewController& split,
                                 std::function<void(const QString&)> toast, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_split(split)
    , m_toast(std::move(toast))
{
}

InspectorColumn::~InspectorColumn() = default;

std::shared_ptr<MarkdownDocument> InspectorColumn::activeColumnDocument() const
{
    // An active right column without a document falls through to the workspace's document.
    if (m_split.splitViewEffective() && m_split.activeSplitColumn() == SplitColumn::right)
        if (auto secondary = m_split.secondaryDocument())
            return secondary;
    return m_model.document();
}

void InspectorColumn::refresh()
{
    const std::shared_ptr<MarkdownDocument> shown = activeColumnDocument();
    if (shown == m_shown.lock())
        return;
    // Stored before the signal, so a handler that calls refresh() again finds nothing new. The
    // pointer is weak and does not keep a closed document alive.
    m_shown = shown;
    emit activeColumnDocumentChanged();
}

void InspectorColumn::setSkillRunClient(SkillRunClient* client)
{
    m_client = client;
}

std::shared_ptr<MarkdownDocument> InspectorColumn::openDocument(const QUuid& id) const
{
    // Compares the ids of the documents, not those of the tabs; tabs without a document are passed
    // over.
    for (const WorkspaceTab& tab : m_model.openTabs())
        if (tab.document() && tab.document()->id() == id)
            return tab.document();
    return {};
}

void InspectorColumn::runSkill(const QString& slug)
{
    const std::shared_ptr<MarkdownDocument> document = activeColumnDocument();
    if (!document)
        return;
    if (!m_client) {
        // Made at the first run that needs it and then kept, so setting the client to null and
        // back to the default reuses the same object.
        if (!m_defaultClient)
            m_defaultClient = std::make_unique<PlatformSkillRunClient>();
        m_client = m_defaultClient.get();
    }
    // The output belongs to the document it was made from, not to whichever one is
    // shown when the platform answers.
    const QUuid origin = document->id();
    const SkillRunText::Context context = SkillRunText::buildSkillContext(*document);
    QPointer<InspectorColumn> self(this);
    m_client->runSkill(slug, context).then(this, [self, origin, slug](const PlatformResult<QString>& result) {
        if (!self)
            return;
        if (!result) {
            // The error's own message goes to the log only; the toast shows the general text.
            qCInfo(lcWindow).noquote() << "skill" << slug << "failed:" << result.error().message();
            self->m_toast(L10n::f(skillUnavailableKey));
            return;
        }
        const std::shared_ptr<MarkdownDocument> target = self->openDocument(origin);
        if (!target) {
            self->m_toast(L10n::f(QStringLiteral("window.skill_output_document_closed")));
            return;
        }
        SkillRunText::insertSkillOutput(*result, *target);
    });
}
