/*
 * Frames a view made elsewhere as a window-modal dialog with a title and a Close button. The
 * constructor asks the factory registered for the kind for the view, puts a note in its place when
 * none comes, and then sets the texts, which are set again at each language change. The sheet
 * reaches its workspace, and the window that opens a following sheet, through its parent widget,
 * so both need a ContentView as parent.
 */
#include "hostedsheet.h"

#include "contentview.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QString HostedSheet::titleKey(Kind kind)
{
    // Without a default case, compilers that check switches over enums can report a kind that has
    // no title.
    switch (kind) {
    case Kind::templateGallery: return QStringLiteral("window.sheet.template_gallery");
    case Kind::repository: return QStringLiteral("window.sheet.repository");
    case Kind::quickSwitcher: return QStringLiteral("window.sheet.quick_switcher");
    case Kind::globalSearch: return QStringLiteral("window.sheet.global_search");
    case Kind::commandPalette: return QStringLiteral("window.sheet.command_palette");
    case Kind::actionPalette: return QStringLiteral("window.sheet.action_palette");
    case Kind::skillBrowser: return QStringLiteral("window.sheet.skill_browser");
    case Kind::mirrorWorkspacePicker: return QStringLiteral("window.sheet.mirror_workspace_picker");
    case Kind::accountStatus: return QStringLiteral("window.sheet.account_status");
    }
    return {};
}

HostedSheet::HostedSheet(Kind kind, QWidget* parent, const QVariant& argument)
    : QDialog(parent)
    , m_kind(kind)
    , m_argument(argument)
{
    setWindowModality(Qt::WindowModal);
    // The lower bound, raised at the end in each direction on its own: a layout that needs 600 by
    // 200 gives 600 by 320.
    setMinimumSize(480, 320);
    auto* layout = new QVBoxLayout(this);
    // The factory gets the sheet while it is still being built: kind and argument are set, but
    // content() is null. Its call of hideFrameButtons has to come now, because the flag is read
    // once, further down.
    if (const ContentFactory factory = contentFactory(kind))
        m_content = factory(*this);
    if (!m_content) {
        m_note = new QLabel(this);
        m_note->setWordWrap(true);
        m_note->setAlignment(Qt::AlignCenter);
        m_content = m_note;
    }
    layout->addWidget(m_content, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_close = buttons->button(QDialogButtonBox::Close);
    // Needs m_close, which it uses unchecked, and m_note if there is one, so it comes after both.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &HostedSheet::retranslate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    buttons->setVisible(!m_frameButtonsHidden);
    // A dialog is first sized to at most two thirds of the screen: a content of a fixed
    // size larger than that would be cut off at the sheet's edge.
    setMinimumSize(minimumSize().expandedTo(layout->totalMinimumSize()));
}

void HostedSheet::retranslate()
{
    setWindowTitle(L10n::f(titleKey(m_kind)));
    if (m_note)
        m_note->setText(L10n::f(QStringLiteral("window.sheet.not_yet_available")));
    m_close->setText(L10n::f(QStringLiteral("window.sheet.close")));
}

WorkspaceViewModel* HostedSheet::workspace() const
{
    auto* window = qobject_cast<ContentView*>(parentWidget());
    return window ? window->viewModel() : nullptr;
}

void HostedSheet::presentAfterClosing(Kind kind)
{
    auto* window = qobject_cast<ContentView*>(parentWidget());
    if (!window)
        return;
    // The window is the context, not the sheet, so the next sheet still opens if this one is
    // deleted on closing. The zero timer lets the other handlers of finished run first.
    connect(this, &QDialog::finished, window,
            [window, kind] { QTimer::singleShot(0, window, [window, kind] { window->presentHostedSheet(kind); }); });
}
