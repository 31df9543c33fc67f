/*
 * Builds a titled section whose scroll box holds two widgets in one column, a canvas of text lines
 * and an empty-document label. Text comes in either raw through setContent, which splits it here,
 * or ready split through setLines. Both ways end in setLines, which decides which of the two
 * widgets shows. The theme colours are copied at construction and used again at each update.
 */
#include "thumbnailsection.h"

#include "inspectorstyle.h"
#include "miniaturebox.h"
#include "settings/l10n.h"
#include "thumbnailcanvas.h"
#include "thumbnaillines.h"

#include <QLabel>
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

    m_box = new MiniatureBox(InspectorStyle::color(colors.background), InspectorStyle::color(colors.text, 0.18), this);
    m_box->setObjectName(QStringLiteral("miniature"));
    m_box->setFixedHeight(boxHeight);
    m_box->setWidgetResizable(true);
    m_box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(m_box);
    auto* innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->setSpacing(0);
    m_canvas = new ThumbnailCanvas(inner);
    innerLayout->addWidget(m_canvas);
    m_empty = InspectorStyle::label(L10n::f(QStringLiteral("views.inspector.empty_document")),
                                    InspectorStyle::systemFont(9), InspectorStyle::faint(colors, 0.55), inner);
    m_empty->setContentsMargins(8, 8, 8, 8);
    innerLayout->addWidget(m_empty);
    // Takes up the height left over in the box, so a miniature shorter than 200 points stays at
    // the top instead of being spread out.
    innerLayout->addStretch(1);
    m_box->setWidget(inner);
    // The box's background shows through.
    inner->setAutoFillBackground(false);
    layout->addWidget(m_box);
}

void ThumbnailSection::setContent(QStringView content)
{
    // Blank text is never split into lines, since setLines would drop them anyway.
    const bool blank = ThumbnailLines::isBlank(content);
    setLines(blank, blank ? QList<ThumbnailLine>() : ThumbnailLines::build(content));
}

void ThumbnailSection::setLines(bool blank, const QList<ThumbnailLine>& lines)
{
    // A text of lines may need the scroll bar; white space never does.
    if (!blank)
        m_box->styleScrollBar();
    m_empty->setVisible(blank);
    m_canvas->setVisible(!blank);
    // Cleared for blank text, so the hidden canvas doesn't keep the lines of the text before.
    m_canvas->setLines(blank ? QList<ThumbnailLine>() : lines, InspectorStyle::color(m_colors.text));
}

bool ThumbnailSection::showsEmptyDocumentLine() const
{
    // isHidden looks at the label's own flag, so the answer holds while the window around it isn't
    // on screen; isVisible would then say false.
    return !m_empty->isHidden();
}
