/*
 * Shows the state of an index build as either a bar with counts or a spinner with a running count,
 * drawn on a faint band. setProgress is the one place that switches between them, and it stores no
 * value: each call sets the indicator and label from its argument. A click on the button runs the
 * callback held at that time, if there is one.
 */
#include "indexbuildprogressview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>

#include "busyspinner.h"
#include "foundation/printfformat.h"
#include "settings/l10n.h"
#include "sidebarsymbols.h"

IndexBuildProgressView::IndexBuildProgressView(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    m_bar = new QProgressBar(this);
    m_bar->setFixedWidth(80);
    m_bar->setFixedHeight(6);
    m_bar->setTextVisible(false);
    m_spinner = new BusySpinner(12, this);
    m_label = new QLabel(this);
    QFont font = m_label->font();
    font.setPointSizeF(10);
    m_label->setFont(font);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    m_cancel = new QToolButton(this);
    m_cancel->setAutoRaise(true);
    m_cancel->setIconSize(QSize(14, 14));
    m_cancel->setIcon(
        SidebarSymbols::tintedIcon(u"xmark.circle.fill"_qs, palette().color(QPalette::PlaceholderText), 14));
    m_cancel->setToolTip(L10n::f(u"general.cancel"_qs));
    row->addWidget(m_bar);
    row->addWidget(m_spinner);
    row->addWidget(m_label);
    row->addStretch(1);
    row->addWidget(m_cancel);
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    // Gives the indicator and label a consistent start before the first report.
    setProgress({});
}

QString IndexBuildProgressView::text(const IndexBuildProgress& progress)
{
    if (progress.total >= 1)
        return L10n::f(u"%lld / %lld"_qs, {FormatArg(progress.current), FormatArg(progress.total)});
    return L10n::f(u"vault.index.scanning_count"_qs, {FormatArg(progress.current)});
}

bool IndexBuildProgressView::showsBar() const
{
    // isHidden reports the bar's own setting, so the answer holds even while the view itself is
    // not on screen.
    return !m_bar->isHidden();
}

void IndexBuildProgressView::setProgress(const IndexBuildProgress& progress)
{
    // A total below 1 counts as unknown, which also keeps the division below from dividing by
    // zero.
    const bool known = progress.total >= 1;
    m_bar->setVisible(known);
    m_spinner->setVisible(!known);
    if (known) {
        // The bar counts in ints; large counts are scaled to per-mille.
        m_bar->setRange(0, 1000);
        // 3 of 8 gives 3000 / 8 = 375; a count past the total, as 9 of 8, gives 1125 and is held
        // at 1000.
        m_bar->setValue(int(qBound(qint64(0), progress.current * 1000 / progress.total, qint64(1000))));
    }
    m_label->setText(text(progress));
}

void IndexBuildProgressView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor band = palette().color(QPalette::PlaceholderText);
    band.setAlphaF(0.1);
    painter.fillRect(rect(), band);
}
