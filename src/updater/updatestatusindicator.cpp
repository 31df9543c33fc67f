/*
 * Shows an updater state as one row and keeps it current. A state comes in through the
 * constructor, setState or the signal of a followed checker and is stored in m_state; refresh then
 * derives everything visible from it. The child widgets are created once and afterwards only
 * shown, hidden or refilled, and text and barValue read their answers back from them.
 */
#include "updatestatusindicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "settings/l10n.h"
#include "updatechecker.h"
#include "updatedialogview.h"
#include "updatesymbols.h"

UpdateStatusIndicator::UpdateStatusIndicator(const UpdateState& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("updateSymbol"));
    m_spinner = new QProgressBar(this);
    m_spinner->setRange(0, 0); // busy
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(16, 16);
    m_bar = new QProgressBar(this);
    // The bar counts in thousandths, finer than the percentage text: a fraction of 0.25 sets 250,
    // which barValue turns back into 0.25.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(80);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(false);
    // A long error is cut to the width there is rather than widening the row.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The Ignored policy also drops the label's own minimum size hint, so without this the layout
    // could squeeze the text to nothing.
    m_text->setMinimumWidth(40);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_bar, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    // Must come last, since refresh writes to all the child widgets created above.
    refresh();
}

void UpdateStatusIndicator::setState(const UpdateState& state)
{
    m_state = state;
    refresh();
}

void UpdateStatusIndicator::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The secondary colour of the symbol follows the palette (a theme switch).
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void UpdateStatusIndicator::follow(UpdateChecker& checker)
{
    // The current state is taken over first because the signal reports only later changes. With
    // this as the context object, the connection ends when the indicator is destroyed.
    setState(checker.state());
    connect(&checker, &UpdateChecker::stateChanged, this, [this](const UpdateState& state) { setState(state); });
}

int UpdateStatusIndicator::downloadPercent(const DownloadProgress& progress)
{
    // The cast drops the fraction: 0.999 gives 99, so 100 appears only once the fraction reaches
    // 1.
    return int(UpdateDialogView::downloadFraction(progress) * 100.0);
}

QString UpdateStatusIndicator::textFor(const UpdateState& state)
{
    // The payload pointers are used without a null check. That holds because the factories of
    // UpdateState give updateAvailable, downloading and error their payloads; a new case that
    // reads a payload needs the same guarantee.
    switch (state.kind()) {
    case UpdateState::Kind::idle: return L10n::f(QStringLiteral("views.preferencesview.update_state_idle"));
    case UpdateState::Kind::checking: return L10n::f(QStringLiteral("views.preferencesview.update_state_checking"));
    case UpdateState::Kind::updateAvailable:
        return L10n::f(QStringLiteral("views.preferencesview.update_state_version_available"),
                       {state.updateResult()->version.value_or(QString())});
    case UpdateState::Kind::noUpdate: return L10n::f(QStringLiteral("views.preferencesview.update_state_up_to_date"));
    case UpdateState::Kind::downloading: return QString::number(downloadPercent(*state.downloadProgress())) + u'%';
    case UpdateState::Kind::verifying: return L10n::f(QStringLiteral("views.preferencesview.update_state_verifying"));
    case UpdateState::Kind::installing: return L10n::f(QStringLiteral("views.preferencesview.update_state_installing"));
    case UpdateState::Kind::error: return state.updateError()->errorDescription();
    }
    return {};
}

QString UpdateStatusIndicator::text() const
{
    return m_text->text();
}

double UpdateStatusIndicator::barValue() const
{
    return m_bar->value() / 1000.0;
}

void UpdateStatusIndicator::refresh()
{
    // Reset first, so nothing of the former state remains. States that show the spinner or the bar
    // leave the name empty, and symbol() then returns an empty string.
    m_symbol.clear();
    m_leadingKind = Leading::symbol;
    bool primaryText = false;
    QColor symbolColor = UpdateSymbols::secondary(palette());
    switch (m_state.kind()) {
    case UpdateState::Kind::idle: m_symbol = QStringLiteral("circle"); break;
    case UpdateState::Kind::updateAvailable:
        m_symbol = QStringLiteral("arrow.down.circle.fill");
        symbolColor = UpdateSymbols::green;
        primaryText = true;
        break;
    case UpdateState::Kind::noUpdate:
        m_symbol = QStringLiteral("checkmark.circle.fill");
        symbolColor = UpdateSymbols::green;
        break;
    case UpdateState::Kind::error:
        m_symbol = QStringLiteral("exclamationmark.triangle.fill");
        symbolColor = UpdateSymbols::orange;
        break;
    case UpdateState::Kind::downloading: m_leadingKind = Leading::bar; break;
    case UpdateState::Kind::checking:
    case UpdateState::Kind::verifying:
    case UpdateState::Kind::installing: m_leadingKind = Leading::spinner; break;
    }
    // m_leadingKind has a single value, so exactly one of the three leading widgets is shown.
    m_icon->setVisible(m_leadingKind == Leading::symbol);
    m_spinner->setVisible(m_leadingKind == Leading::spinner);
    m_bar->setVisible(m_leadingKind == Leading::bar);
    // While hidden, the icon keeps its former pixmap; each state that shows it sets a name above
    // and so gets a new one here.
    if (!m_symbol.isEmpty())
        m_icon->setPixmap(UpdateSymbols::tinted(m_symbol, symbolColor, 16).pixmap(16, 16));
    // Outside a download the bar keeps its last value, so barValue describes the state only while
    // downloading.
    if (const DownloadProgress* progress = m_state.downloadProgress())
        m_bar->setValue(int(UpdateDialogView::downloadFraction(*progress) * 1000.0));

    const QString full = textFor(m_state);
    m_text->setText(full);
    // The label may cut a long error, so the tooltip carries it in full; the empty string removes
    // it again for other states.
    m_text->setToolTip(m_state.kind() == UpdateState::Kind::error ? full : QString());
    m_text->setForegroundRole(primaryText ? QPalette::WindowText : QPalette::PlaceholderText);
    // Starts from the indicator's own font, not the label's, so the reduction doesn't add up over
    // repeated progress updates: at 10 points each one gives 8.5, and the next other state returns
    // to 10.
    QFont font = this->font();
    if (m_state.kind() == UpdateState::Kind::downloading)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    m_text->setFont(font);
}
