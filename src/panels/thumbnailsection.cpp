#include "thumbnailsection.h"

#include "inspectorstyle.h"
#include "settings/l10n.h"
#include "thumbnailcanvas.h"
#include "thumbnaillines.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

ThumbnailSection::ThumbnailSection(const TemplateColors& colors, QWidget* parent)
    : QWidget(parent)
    , m_colors(colors)
{
    setObjectName(QStringLiteral("thumbnail"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(InspectorStyle::label(L10n::f(QStringLiteral("views.inspector.thumbnail")),
                                            InspectorStyle::headlineFont(), InspectorStyle::color(colors.text), this));

    m_box = new QScrollArea(this);
    m_box->setObjectName(QStringLiteral("miniature"));
    m_box->setFixedHeight(boxHeight);
    m_box->setWidgetResizable(true);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_box->setFrameShape(QFrame::NoFrame);
    const QColor border = InspectorStyle::color(colors.text, 0.18);
    const QColor fill = InspectorStyle::color(colors.background);
    m_box->setStyleSheet(QStringLiteral("QScrollArea#miniature { background: %1; border: 1px solid %2; "
                                        "border-radius: 6px; } QScrollArea#miniature > QWidget > QWidget "
                                        "{ background: transparent; }")
                             .arg(fill.name(QColor::HexRgb))
                             .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(border.red())
                                      .arg(border.green())
                                      .arg(border.blue())
                                      .arg(border.alpha())));
    auto* inner = new QWidget(m_box);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    m_canvas = new ThumbnailCanvas(inner);
    innerLayout->addWidget(m_canvas);
    m_empty = InspectorStyle::label(L10n::f(QStringLiteral("views.inspector.empty_document")),
                                    InspectorStyle::systemFont(9), InspectorStyle::color(colors.text, 0.55), inner);
    m_empty->setContentsMargins(8, 8, 8, 8);
    innerLayout->addWidget(m_empty);
    innerLayout->addStretch(1);
    m_box->setWidget(inner);
    layout->addWidget(m_box);
}

void ThumbnailSection::setContent(QStringView content)
{
    const bool blank = ThumbnailLines::isBlank(content);
    setLines(blank, blank ? QList<ThumbnailLine>() : ThumbnailLines::build(content));
}

void ThumbnailSection::setLines(bool blank, const QList<ThumbnailLine>& lines)
{
    m_empty->setVisible(blank);
    m_canvas->setVisible(!blank);
    m_canvas->setLines(blank ? QList<ThumbnailLine>() : lines, InspectorStyle::color(m_colors.text));
}

bool ThumbnailSection::showsEmptyDocumentLine() const
{
    return !m_empty->isHidden();
}
