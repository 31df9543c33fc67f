/*
 * Builds and paints one tab of the strip: a title, a dot while the document has unsaved changes
 * and a close button, laid over a gradient body with an underline strip below it. The constructor
 * reads the document and the look once, and the colours, dot and italics stay as they were then,
 * so WorkspaceTabsView makes new views when these change. Afterwards fitInto alone alters the
 * children, swapping the title between its whole and its cut form as the room changes. Mouse input
 * leaves through onSelect, onRename and onClose.
 */
#include "workspacetabview.h"

#include "documents/markdowndocument.h"
#include "foundation/isolatedtext.h"
#include "inspectorstyle.h"
#include "scriptfallbacklabel.h"
#include "settings/icontable.h"
#include "settings/l10n.h"
#include "statusdot.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QtMath>

WorkspaceTabView::WorkspaceTabView(const WorkspaceTab& tab, const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_tab(tab)
    , m_look(look)
{
    setObjectName(QStringLiteral("tab"));
    const MarkdownDocument& document = *tab.document();
    // A tab neither pinned nor modified counts as a preview, which sets its title in italics.
    m_preview = !tab.isPinned() && !document.isModified();
    const QColor titleColor = isHighlighted() ? look.textColor : InspectorStyle::withOpacity(look.textColor, 0.5);

    auto* layout = new QHBoxLayout(this);
    // The body's padding; the underline's height below it.
    layout->setContentsMargins(10, 6, 10, 6 + qCeil(underlineHeight));
    layout->setSpacing(6);
    QFont font = InspectorStyle::systemFont(12);
    font.setItalic(m_preview);
    // The name keeps its extension after it in every script (isolated in the
    // interface's direction). The preview's italic face may lack scripts its upright face draws: those runs of
    // the title are drawn upright.
    // A tab put in front for a file still being read says so, with the file's name.
    m_fullTitle = tab.openingFile() ? QFileInfo(*tab.openingFile()).fileName() : document.formattedTitle();
    m_title = new ScriptFallbackLabel(titleText(IsolatedText::name(m_fullTitle)), this);
    m_title->setFont(font);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, titleColor);
    m_title->setPalette(titlePalette);
    m_title->setObjectName(QStringLiteral("title"));
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    if (document.isModified()) {
        m_dot = new StatusDot(QApplication::palette().color(QPalette::Highlight), this);
        m_dot->setToolTip(L10n::f(QStringLiteral("ungespeicherte Änderungen")));
        layout->addWidget(m_dot, 0, Qt::AlignVCenter);
    }
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoRaise(true);
    m_close->setFocusPolicy(Qt::NoFocus);
    QPixmap mark = IconTable::icon(QStringLiteral("xmark")).pixmap(QSize(10, 10), devicePixelRatioF());
    if (!mark.isNull()) {
        // SourceIn keeps the mark's own alpha and replaces its colour, so the cross takes the
        // title's tint. A null pixmap cannot be painted on, hence the check.
        QPainter painter(&mark);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(mark.rect(), InspectorStyle::withOpacity(titleColor, 0.85));
    }
    m_close->setIcon(QIcon(mark));
    m_close->setIconSize(QSize(10, 10));
    m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Called through a copy, so the closure stays alive even if the handler replaces onClose.
        const std::function<void()> action = onClose;
        if (action)
            action();
    });
    layout->addWidget(m_close, 0, Qt::AlignVCenter);
}

QString WorkspaceTabView::titleText(const QString& name) const
{
    return m_tab.openingFile() ? L10n::f(QStringLiteral("views.contentview.opening_tab"), {name}) : name;
}

void WorkspaceTabView::fitInto(int width)
{
    const QString whole = titleText(IsolatedText::name(m_fullTitle));
    // The width of all but the title (margins, spacing, dot, close button) is measured once, with
    // the whole title set for the moment, and kept; a negative value means not yet measured. A
    // layout hint of 160 with a title hint of 100 gives 60.
    if (m_chromeWidth < 0) {
        const QString shown = m_title->text();
        m_title->setText(whole);
        m_chromeWidth = layout()->sizeHint().width() - m_title->sizeHint().width();
        m_title->setText(shown);
    }
    const QFontMetrics metrics(m_title->font());
    // When the whole title is too wide, the words around the name keep their width and the name
    // gets the rest. With a room of 140, a whole title of 180 and a name of 120, those words take
    // 60 and the name is cut to 80.
    const int room = width - m_chromeWidth;
    // Cut at the end of the name's words, in their own direction, never its extension.
    const QString shown = metrics.horizontalAdvance(whole) <= room
        ? whole
        : titleText(IsolatedText::elidedName(
            m_fullTitle, metrics,
            room - (metrics.horizontalAdvance(whole) - metrics.horizontalAdvance(IsolatedText::name(m_fullTitle)))));
    if (m_title->text() == shown)
        return;
    m_title->setText(shown);
    m_title->setToolTip(shown == whole ? QString() : whole);
}

QColor WorkspaceTabView::underlineColor() const
{
    // Without a split no tab is underlined, though the strip's height stays reserved. With one,
    // active is tested first and wins over secondary.
    if (!m_look.splitActive)
        return Qt::transparent;
    if (m_look.active)
        return m_look.accentColor;
    if (m_look.secondary)
        return m_look.textColor;
    return Qt::transparent;
}

std::pair<QColor, QColor> WorkspaceTabView::backgroundGradient() const
{
    const QColor full = m_look.backgroundColor;
    const QColor faint = InspectorStyle::withOpacity(full, 0.1);
    // The active tab fades from full at the top to faint at the bottom, the others the other way
    // round.
    return m_look.active ? std::pair{full, faint} : std::pair{faint, full};
}

void WorkspaceTabView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body(0, 0, width(), height() - underlineHeight);
    // Rounded top corners, square bottom corners.
    const qreal r = 8;
    QPainterPath path;
    path.moveTo(body.left(), body.bottom());
    path.lineTo(body.left(), body.top() + r);
    path.quadTo(body.left(), body.top(), body.left() + r, body.top());
    path.lineTo(body.right() - r, body.top());
    path.quadTo(body.right(), body.top(), body.right(), body.top() + r);
    path.lineTo(body.right(), body.bottom());
    path.closeSubpath();
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    const auto [top, bottom] = backgroundGradient();
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillPath(path, gradient);
    painter.fillRect(QRectF(0, body.bottom(), width(), underlineHeight), underlineColor());
}

void WorkspaceTabView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void WorkspaceTabView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs both the press and the release of the left button on the tab; dragging off it
    // before letting go cancels the selection.
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    const std::function<void()> action = onSelect;
    if (clicked && action)
        action();
}

void WorkspaceTabView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // Qt sends press, release, double click, release. The first release has already selected the
    // tab, so clearing the flag keeps the second from selecting it again.
    m_pressed = false;
    const std::function<void()> action = onRename;
    if (event->button() == Qt::LeftButton && action)
        action();
}
