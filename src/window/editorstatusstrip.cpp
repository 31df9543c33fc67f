#include "editorstatusstrip.h"

#include "foundation/hexcolor.h"
#include "settings/l10n.h"
#include "statusindicator.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

EditorStatusStrip::EditorStatusStrip(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 2);
    row->setSpacing(12);
    QFont small = font();
    small.setPixelSize(11);
    const auto button = [&](const QString& icon, const QString& tipKey) {
        auto* b = new QToolButton(this);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIcon(QIcon::fromTheme(icon));
        b->setIconSize(QSize(12, 12));
        b->setFont(small);
        b->setToolTip(L10n::f(tipKey));
        row->addWidget(b);
        return b;
    };
    m_cursor = button(QStringLiteral("go-jump"), QStringLiteral("views.contentview.jump_to_line_help"));
    m_links = button(QStringLiteral("insert-link"), QStringLiteral("views.contentview.show_links_help"));
    m_plainTextHint = new StatusIndicator(L10n::f(QStringLiteral("views.contentview.plain_text_mode_hint")),
                                          QColor(255, 149, 0), palette().color(QPalette::WindowText), true, this);
    m_plainTextHint->hide();
    row->addWidget(m_plainTextHint);
    row->addStretch(1);
    connect(m_cursor, &QToolButton::clicked, this, &EditorStatusStrip::jumpToLineRequested);
    connect(m_links, &QToolButton::clicked, this, &EditorStatusStrip::linksListRequested);
    setCursor(1, 1);
    setLinkCount(0);
}

void EditorStatusStrip::setCursor(qint64 row, qint64 column)
{
    m_cursor->setText(QStringLiteral("%1:%2").arg(row).arg(column));
}

void EditorStatusStrip::setLinkCount(qsizetype count)
{
    m_links->setText(QString::number(count));
}

void EditorStatusStrip::setPlainTextHintVisible(bool visible)
{
    m_plainTextHint->setVisible(visible);
}

void EditorStatusStrip::applyTheme(const TemplateColors& colors)
{
    const QColor text = colorFromHex(colors.text);
    setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }").arg(text.name()));
    m_plainTextHint->setTextColor(text);
}
