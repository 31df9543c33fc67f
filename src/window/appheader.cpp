/*
 * Lays out a fixed-height row with a toggle button at either end and the title between them.
 * Language and theme changes arrive here and are passed on to the buttons and the title. The
 * constructor fetches the texts itself, but the theme's colours come only with applyTheme.
 */
#include "appheader.h"

#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/templatecolors.h"
#include "titlebartogglebutton.h"

#include <QHBoxLayout>
#include <QLabel>

AppHeader::AppHeader(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(rowHeight);
    setMinimumWidth(minimumRowWidth);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebarButton = new TitlebarToggleButton(TitlebarToggleButton::Panel::sidebar, this);
    row->addWidget(m_sidebarButton);
    // This stretch and the one after the title share the spare width equally, which centres the
    // title as long as both buttons are equally wide. The 12 pixels remain as a gap when no width
    // is spare.
    row->addStretch(1);
    row->addSpacing(12);

    m_title = new QLabel(this);
    // A press on the title goes to the header beneath it instead of ending at the label.
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(false);
    QFont font = m_title->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Normal);
    m_title->setFont(font);
    row->addWidget(m_title, 0, Qt::AlignVCenter);

    row->addSpacing(12);
    row->addStretch(1);
    m_inspectorButton = new TitlebarToggleButton(TitlebarToggleButton::Panel::inspector, this);
    row->addWidget(m_inspectorButton);
    // Needs both buttons and the title, so it comes after all three are made.
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, [this] { retranslate(); });
}

void AppHeader::setTextColor(const QColor& color)
{
    QPalette p = m_title->palette();
    p.setColor(QPalette::WindowText, color);
    m_title->setPalette(p);
}

void AppHeader::applyTheme(const TemplateColors& colors)
{
    setTextColor(colors.adaptiveToolbarTextColor());
    m_sidebarButton->applyTheme(colors);
    m_inspectorButton->applyTheme(colors);
}

void AppHeader::retranslate()
{
    m_sidebarButton->retranslate();
    m_inspectorButton->retranslate();
    m_title->setText(L10n::f(QStringLiteral("Quillmere")));
}
