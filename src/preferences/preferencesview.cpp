#include "preferencesview.h"

#include "advancedsettingsview.h"
#include "foundation/commandbus.h"
#include "generalsettingsview.h"
#include "platform/tessaramindservice.h"
#include "preferencesvaultview.h"
#include "repositories/externalrepositoryservice.h"
#include "repositorypreferencesview.h"
#include "settings/appsettings.h"
#include "settings/l10n.h"
#include "settings/localizationbus.h"
#include "settings/contrast.h"
#include "templatedefaultssettingsview.h"
#include "templatesettingsview.h"
#include "updater/updatechecker.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

namespace {

PreferencesView::Services withShared(PreferencesView::Services services)
{
    if (!services.settings)
        services.settings = &AppSettings::shared();
    if (!services.repositories)
        services.repositories = &ExternalRepositoryService::shared();
    if (!services.platform)
        services.platform = &TessaramindService::shared();
    if (!services.updater)
        services.updater = &UpdateChecker::shared();
    return services;
}

// The room the window manager's frame takes around a window's contents; none before
// the window has been framed.
QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

PreferencesView::PreferencesView(QWidget* parent)
    : PreferencesView(Services{}, parent)
{
}

PreferencesView::PreferencesView(const Services& services, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_services(withShared(services))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(fixedWidth, fixedHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* tabBar = new QHBoxLayout;
    tabBar->setContentsMargins(tabBarMargin, 12, tabBarMargin, 0);
    tabBar->setSpacing(0);
    tabBar->addStretch(1);
    for (const PreferencesTab tab : allCases<PreferencesTab>()) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        m_tabButtons.insert(tab, button);
        tabBar->addWidget(button);
    }
    tabBar->addStretch(1);
    layout->addLayout(tabBar);
    layout->addSpacing(8);
    layout->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 10);
    footer->addStretch(1);
    m_done = new QPushButton(this);
    m_done->setDefault(false);
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &PreferencesView::done);
    footer->addWidget(m_done);
    layout->addLayout(footer);

    // Ctrl+Return (or the keypad's Enter) saves and closes; Escape and Ctrl+W close the
    // window as they close any settings window.
    auto* doneKeys = new QAction(this);
    doneKeys->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    doneKeys->setShortcutContext(Qt::WindowShortcut);
    connect(doneKeys, &QAction::triggered, this, &PreferencesView::done);
    addAction(doneKeys);
    auto* close = new QAction(this);
    close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)});
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &PreferencesView::retranslate);
    CommandBus::shared().observe(CommandNames::selectVaultSettingsTab, this,
                                 [this](const CommandNotification&) { selectTab(PreferencesTab::vault); });

    retranslate();
}

void PreferencesView::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.preferences.window_title")));
    for (auto it = m_tabButtons.cbegin(); it != m_tabButtons.cend(); ++it)
        it.value()->setAccessibleName(PreferencesTabs::title(it.key()));
    fitTabTitles();
    m_done->setText(L10n::f(QStringLiteral("views.preferencesview.done")));
    m_done->setToolTip(QKeySequence(Qt::CTRL | Qt::Key_Return).toString(QKeySequence::NativeText));
    // The tab's texts were looked up when it was built; build it again.
    buildPage();
}

void PreferencesView::selectTab(PreferencesTab tab)
{
    if (tab == m_selected && m_page) {
        styleTabButtons();
        return;
    }
    m_selected = tab;
    buildPage();
}

void PreferencesView::buildPage()
{
    styleTabButtons();
    QWidget* page = nullptr;
    AppSettings& settings = *m_services.settings;
    switch (m_selected) {
    case PreferencesTab::general: page = new GeneralSettingsView(settings); break;
    case PreferencesTab::themes: page = new TemplateSettingsView(settings); break;
    case PreferencesTab::templateDefaults: page = new TemplateDefaultsSettingsView(settings, 200); break;
    case PreferencesTab::vault: page = new PreferencesVaultView(settings, nullptr, &m_folderNameDraft); break;
    case PreferencesTab::repositories: page = new RepositoryPreferencesView(settings, *m_services.repositories); break;
    case PreferencesTab::advanced:
        page = new AdvancedSettingsView(settings, *m_services.platform, *m_services.updater);
        break;
    }
    auto* frame = new QWidget;
    auto* padding = new QVBoxLayout(frame);
    padding->setContentsMargins(24, 24, 24, 24);
    padding->addWidget(page);
    // The old page may be the sender of what led here (the language menu): it goes
    // once control has returned to the event loop.
    if (QWidget* old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(frame);
    m_page = page;
}

namespace {

// The title on two lines, broken at the space that makes the wider line narrowest; the
// title itself when it is one word.
QString onTwoLines(const QString& title, const QFontMetrics& metrics)
{
    QString best = title;
    int narrowest = metrics.horizontalAdvance(title);
    for (qsizetype at = title.indexOf(u' '); at >= 0; at = title.indexOf(u' ', at + 1)) {
        const int wider = std::max(metrics.horizontalAdvance(title.left(at)), metrics.horizontalAdvance(title.mid(at + 1)));
        if (wider < narrowest) {
            narrowest = wider;
            best = title.left(at) + u'\n' + title.mid(at + 1);
        }
    }
    return best;
}

} // namespace

void PreferencesView::fitTabTitles()
{
    const int room = width() - 2 * tabBarMargin;
    const auto rowWidth = [this] {
        int total = 0;
        for (const QPushButton* button : std::as_const(m_tabButtons))
            total += button->sizeHint().width();
        return total;
    };
    for (auto it = m_tabButtons.cbegin(); it != m_tabButtons.cend(); ++it)
        it.value()->setText(PreferencesTabs::title(it.key()));
    m_tabPadding = tabPadding;
    styleTabButtons();
    // Narrower padding first: a title on two lines is the last resort.
    while (rowWidth() > room && m_tabPadding > narrowestTabPadding) {
        m_tabPadding = std::max(narrowestTabPadding, m_tabPadding - 2);
        styleTabButtons();
    }
    while (rowWidth() > room) {
        // The widest title that can still be broken goes onto two lines.
        QPushButton* widest = nullptr;
        QString broken;
        for (auto it = m_tabButtons.cbegin(); it != m_tabButtons.cend(); ++it) {
            QPushButton* button = it.value();
            const QString title = PreferencesTabs::title(it.key());
            if (button->text() != title)
                continue;
            const QString lines = onTwoLines(title, button->fontMetrics());
            if (lines != title && (!widest || button->sizeHint().width() > widest->sizeHint().width())) {
                widest = button;
                broken = lines;
            }
        }
        if (!widest)
            break;
        widest->setText(broken);
    }
}

void PreferencesView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_tabButtons.isEmpty())
        fitTabTitles();
}

void PreferencesView::styleTabButtons()
{
    // The colours are written out from the palette in force, so every change of palette
    // (a theme switched from the Themes tab) styles the buttons again: a style sheet
    // keeps the colours it was given.
    const QPalette colours = palette();
    const QColor highlight = colours.color(QPalette::Highlight);
    const QColor window = colours.color(QPalette::Window);
    const QColor selectedText = Contrast::readableOn(highlight, colours.color(QPalette::HighlightedText));
    const QColor text = Contrast::readableOn(window, colours.color(QPalette::WindowText));
    for (auto it = m_tabButtons.cbegin(); it != m_tabButtons.cend(); ++it) {
        const bool selected = it.key() == m_selected;
        QPushButton* button = it.value();
        button->setChecked(selected);
        button->setStyleSheet(
            selected ? QStringLiteral("QPushButton { padding: 8px %3px; border: 1px solid transparent;"
                                      " border-radius: 6px; background: %1; color: %2; }")
                           .arg(highlight.name(), selectedText.name())
                           .arg(m_tabPadding)
                     : QStringLiteral("QPushButton { padding: 8px %4px; border: 1px solid transparent;"
                                      " border-radius: 6px; background: %1; color: %2; }"
                                      "QPushButton:focus { border: 1px solid %3; }")
                           .arg(window.name(), text.name(), highlight.name())
                           .arg(m_tabPadding));
    }
}

void PreferencesView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_tabButtons.isEmpty()) {
        styleTabButtons();
        followPalette();
    }
}

void PreferencesView::followPalette()
{
    // A widget under a style sheet (a card, the language menu, a link button) is handed
    // a copy of the palette in force when the sheet was applied, and keeps that copy:
    // without this, a switch from dark to light leaves the cards' light texts on the new
    // light background. Setting each sheet again applies it anew to the widget and to
    // everything inside it, with the palette of now.
    for (QWidget* widget : findChildren<QWidget*>())
        if (!widget->styleSheet().isEmpty() && !m_tabButtons.values().contains(widget))
            widget->setStyleSheet(widget->styleSheet());
}

QRect PreferencesView::placedFrame(QSize frameSize, const QRect& available, const QRect& over)
{
    QRect frame(QPoint(), frameSize.boundedTo(available.size()));
    frame.moveCenter(over.isValid() ? over.center() : available.center());
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

void PreferencesView::showEvent(QShowEvent* event)
{
    // Placed before it is mapped; a window shown again by the desktop (restored from
    // the task bar) stays where the user left it.
    if (!event->spontaneous())
        placeOnScreen();
    QWidget::showEvent(event);
}

void PreferencesView::placeOnScreen()
{
    QWidget* from = QApplication::activeWindow();
    if (from == this)
        from = nullptr;
    QScreen* screen = from ? from->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    // A window not framed yet is framed as the window it is opened from is: the same
    // window manager draws both.
    QMargins margins = frameMargins(this);
    if (margins.isNull() && from)
        margins = frameMargins(from);
    const QSize wanted = QSize(fixedWidth, fixedHeight).grownBy(margins);
    const QRect frame = placedFrame(wanted, screen->availableGeometry(), from ? from->frameGeometry() : QRect());
    // On a screen too small for it the window gives up height (or width), and the tab's
    // area scrolls.
    setFixedSize(frame.size().shrunkBy(margins).expandedTo(QSize(1, 1)));
    move(frame.topLeft());
}

void PreferencesView::done()
{
    m_services.settings->saveSettings();
    close();
}
