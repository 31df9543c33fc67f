#include "platformworkspacesection.h"

#include "elidinglabel.h"
#include "inspectorstyle.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "statusdot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

PlatformWorkspaceSection::PlatformWorkspaceSection(const State& state, const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("platformWorkspace"));
    using InspectorStyle::color;
    using InspectorStyle::faint;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(
        InspectorStyle::sectionTitle(L10n::f(QStringLiteral("inspector.workspace.section")), colors, this));

    auto* binding = new QHBoxLayout;
    binding->setSpacing(4);
    binding->addWidget(InspectorStyle::symbol(QStringLiteral("link.circle.fill"), 10, color(colors.accent), this));
    auto* name = new ElidingLabel(L10n::f(QStringLiteral("inspector.workspace.bound_to"), {state.workspaceName}),
                                  Qt::ElideMiddle, this);
    name->setObjectName(QStringLiteral("boundTo"));
    name->setFont(InspectorStyle::captionFont());
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, color(colors.text, 0.85));
    name->setPalette(palette);
    binding->addWidget(name, 1);
    layout->addLayout(binding);

    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    m_dot = new StatusDot(dotColor(state.syncState), this);
    status->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status =
        InspectorStyle::label(statusLabel(state), InspectorStyle::caption2Font(), faint(colors, 0.55), this);
    m_status->setObjectName(QStringLiteral("syncStatus"));
    status->addWidget(m_status, 1, Qt::AlignVCenter);
    layout->addLayout(status);

    if (state.errorDetail && !state.errorDetail->isEmpty()) {
        m_error = InspectorStyle::label(*state.errorDetail, InspectorStyle::caption2Font(),
                                        InspectorStyle::withOpacity(QColor(0xFF, 0x3B, 0x30), 0.8), this);
        m_error->setObjectName(QStringLiteral("syncError"));
        m_error->setWordWrap(true);
        m_error->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // At most two lines.
        m_error->setMaximumHeight(2 * m_error->fontMetrics().lineSpacing());
        layout->addWidget(m_error);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    const bool syncing = state.syncState == MirrorSyncState::syncing;
    m_sync = new QPushButton(L10n::f(QStringLiteral("inspector.workspace.sync_now")), this);
    m_sync->setObjectName(QStringLiteral("syncNow"));
    m_sync->setAutoDefault(false);
    m_sync->setEnabled(!syncing);
    if (syncing) {
        auto* progress = new QProgressBar(m_sync);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedSize(24, 6);
        m_progress = progress;
        m_sync->setText(QStringLiteral("      ") + m_sync->text());
        progress->move(6, (m_sync->sizeHint().height() - progress->height()) / 2);
    } else {
        m_sync->setIcon(IconTable::icon(QStringLiteral("arrow.triangle.2.circlepath")));
    }
    connect(m_sync, &QPushButton::clicked, this, [this] {
        if (onSyncNow)
            onSyncNow();
    });
    buttons->addWidget(m_sync);
    m_unbind = new QPushButton(L10n::f(QStringLiteral("inspector.workspace.unbind")), this);
    m_unbind->setObjectName(QStringLiteral("unbind"));
    m_unbind->setFlat(true);
    m_unbind->setAutoDefault(false);
    m_unbind->setFont(InspectorStyle::caption2Font());
    QPalette red = m_unbind->palette();
    red.setColor(QPalette::ButtonText, QColor(0xFF, 0x3B, 0x30));
    m_unbind->setPalette(red);
    connect(m_unbind, &QPushButton::clicked, this, [this] {
        if (onUnbindWorkspace)
            onUnbindWorkspace();
    });
    buttons->addWidget(m_unbind);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

bool PlatformWorkspaceSection::showsProgress() const
{
    return m_progress != nullptr;
}

QString PlatformWorkspaceSection::statusLabel(const State& state)
{
    if (state.syncState == MirrorSyncState::syncing)
        return L10n::f(QStringLiteral("inspector.workspace.syncing"));
    return state.lastSyncDescription ? *state.lastSyncDescription
                                     : L10n::f(QStringLiteral("inspector.workspace.never_synced"));
}

QColor PlatformWorkspaceSection::dotColor(MirrorSyncState state)
{
    switch (state) {
    case MirrorSyncState::syncing: return QColor(0x00, 0x7A, 0xFF);
    case MirrorSyncState::success: return QColor(0x34, 0xC7, 0x59);
    case MirrorSyncState::partial: return QColor(0xFF, 0x95, 0x00);
    case MirrorSyncState::failure: return QColor(0xFF, 0x3B, 0x30);
    case MirrorSyncState::idle: break;
    }
    return InspectorStyle::withOpacity(QColor(0x8E, 0x8E, 0x93), 0.4);
}
