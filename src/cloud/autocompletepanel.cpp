/*
 * Draws a rounded card and fills it from the provider's current state. A change of the list or of
 * the loading flag throws the whole content away and builds it anew, while a change of selection
 * just restyles the existing rows. Clicks travel the other way: a row's index goes to choose(),
 * which moves the provider's selection and then calls the apply handler. The provider is held
 * weakly, so the methods that read it check it first.
 */
#include "autocompletepanel.h"

#include "autocompleteprovider.h"
#include "autocompletesuggestionview.h"
#include "cloudviewstyle.h"
#include "settings/l10n.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

constexpr int contentPadding = 6;
// Space kept free under the card for its shadow. The layout's bottom margin and the card rectangle
// in paintEvent() both subtract it and must stay in step.
constexpr int shadowDrop = 4;
constexpr qreal cornerRadius = 8;

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha * color.alphaF());
    return color;
}

// Changes a copy of the label's palette and sets it back, so the tint stays with this label and
// its siblings keep theirs.
QLabel* tintedLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    QLabel* label = CloudViewStyle::label(text, font, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

AutocompletePanel::AutocompletePanel(AutocompleteProvider& provider, Apply onApply,
                                     const AutocompleteSource::PanelStyle& style, QWidget* parent)
    : QWidget(parent)
    , m_provider(&provider)
    , m_onApply(std::move(onApply))
    , m_style(style)
{
    setObjectName(QStringLiteral("autocompletePanel"));
    // Without this the corners outside the rounded card and the shadow strip would be filled with
    // the window background.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    m_column = new QVBoxLayout(this);
    // The bottom margin is 6 + 4 = 10, which leaves the usual 6 inside the card once the shadow
    // strip is taken off.
    m_column->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding + shadowDrop);
    m_column->setSpacing(4);
    connect(&provider, &AutocompleteProvider::suggestionsChanged, this, &AutocompletePanel::rebuild);
    connect(&provider, &AutocompleteProvider::loadingChanged, this, &AutocompletePanel::rebuild);
    connect(&provider, &AutocompleteProvider::selectedIndexChanged, this, &AutocompletePanel::refreshSelection);
    // The signals report changes only, and the provider may already be loading or hold a list, so
    // the first content is built here.
    rebuild();
}

// Rows are tracked by weak pointers; an entry whose widget is already gone is left out.
QList<AutocompleteSuggestionView*> AutocompletePanel::rows() const
{
    QList<AutocompleteSuggestionView*> out;
    for (const auto& row : m_rows)
        if (row)
            out.append(row);
    return out;
}

void AutocompletePanel::rebuild()
{
    // Rows go later: a click on one of them may be what changed the list.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so the old widget is hidden now or it would
            // still be painted with the new content.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller. Deleting it does not delete the
        // widget it wraps, and the stretch item has no widget at all.
        delete item;
    }
    m_rows.clear();
    m_thinking = nullptr;
    m_footer = nullptr;
    if (!m_provider)
        return;

    if (m_provider->isLoading()) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("autocompleteThinking"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        line->setSpacing(6);
        auto* spinner = new QProgressBar(row);
        // An equal minimum and maximum of 0 turns the bar into a busy indicator without a
        // percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(28, 6);
        line->addWidget(spinner, 0, Qt::AlignVCenter);
        line->addWidget(tintedLabel(L10n::f(QStringLiteral("autocomplete.panel.thinking")),
                                    CloudViewStyle::sizedFont(this, 11), withAlpha(m_style.foreground, 0.7), row));
        line->addStretch(1);
        m_column->addWidget(row);
        m_thinking = row;
        m_column->addStretch(1);
        return;
    }

    // The selected row's text sits on the accent colour, so it is white on a dark accent and black
    // on a light one.
    const AutocompleteSuggestionView::Colors colors{m_style.foreground, withAlpha(m_style.foreground, 0.65),
                                                    m_style.accent,
                                                    m_style.accentIsDark ? QColor(Qt::white) : QColor(Qt::black)};
    const QList<AutocompleteSuggestion>& suggestions = m_provider->suggestions();
    for (int i = 0; i < suggestions.size(); ++i) {
        auto* row = new AutocompleteSuggestionView(suggestions.at(i), i == m_provider->selectedIndex(), colors, this);
        // The captured index equals the row's position in m_rows. It stays right because a changed
        // list gets new rows and new connections.
        connect(row, &QAbstractButton::clicked, this, [this, i] { choose(i); });
        m_column->addWidget(row);
        m_rows.append(row);
    }

    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("autocompleteFooter"));
    auto* line = new QHBoxLayout(footer);
    line->setContentsMargins(6, 2, 6, 0);
    const QFont small = CloudViewStyle::sizedFont(this, 9);
    const QColor dim = withAlpha(m_style.foreground, 0.55);
    line->addWidget(tintedLabel(L10n::f(QStringLiteral("autocomplete.panel.esc_to_cancel")), small, dim, footer));
    line->addStretch(1);
    line->addWidget(tintedLabel(L10n::f(QStringLiteral("autocomplete.panel.tab_to_accept")), small, dim, footer));
    m_column->addWidget(footer);
    m_footer = footer;
    // Takes up spare height, so the rows and footer keep together at the top when the panel is
    // taller than they need.
    m_column->addStretch(1);
}

// Keeps the row widgets and flips their highlight, which is cheaper than a rebuild for each arrow
// key. While the thinking row is shown, m_rows is empty and nothing happens.
void AutocompletePanel::refreshSelection()
{
    if (!m_provider)
        return;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i))
            m_rows.at(i)->setSelected(i == m_provider->selectedIndex());
}

void AutocompletePanel::choose(int row)
{
    if (!m_provider || row < 0 || row >= m_rows.size() || !m_rows.at(row))
        return;
    // The selection moves before the handler runs, so the provider's selected suggestion and the
    // applied one are the same.
    m_provider->setSelectedIndex(row);
    // A copy: applying clears the provider's list, and with it this row.
    const AutocompleteSuggestion chosen = m_rows.at(row)->suggestion();
    if (m_onApply)
        m_onApply(chosen);
}

void AutocompletePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp. In a
    // widget 100 high the card runs from 0.5 to 95.5, leaving the lower strip to the shadow.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - shadowDrop);

    // A soft shadow below the card: a few widening, fading outlines.
    painter.setPen(Qt::NoPen);
    // The alpha falls with the offset: 31, 21, 15 and 12 for steps 1 to 4. The last outline ends 4
    // below the card, just inside the widget. They are filled before the card, which then covers
    // their upper part.
    for (int step = 1; step <= 4; ++step) {
        QPainterPath shade;
        shade.addRoundedRect(card.translated(0, step).adjusted(0.5, 0, -0.5, 0), cornerRadius, cornerRadius);
        painter.fillPath(shade, QColor(0, 0, 0, int(255 * 0.25 / (step + 1))));
    }

    QPainterPath shape;
    shape.addRoundedRect(card, cornerRadius, cornerRadius);
    painter.fillPath(shape, m_style.background);
    painter.setPen(QPen(withAlpha(m_style.accent, 0.55), 1));
    painter.drawPath(shape);
}
