/*
 * Finds an icon for a symbol name in up to three steps: the desktop theme through a name table,
 * then a drawing compiled into the program, then a neutral circle. icon() runs the whole chain;
 * freedesktopName() and bundledPath() expose its first two lookups by themselves. Two things are
 * shared between calls: the constant name table and a cache of icons made from drawings, which is
 * used on the GUI thread only. tinted() stands apart and hands its symbol to a separate icon
 * engine.
 */
#include "icontable.h"

#include "tintedsymbolengine.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QThread>

namespace IconTable {

namespace {

// Maps symbol names to theme icon names; built on the first call and constant afterwards. Several
// symbols may share an icon, so the table cannot be read backwards: "checkmark.seal",
// "checkmark.seal.fill" and "checkmark.circle.fill" all give "emblem-ok-symbolic". Keys must stay
// unique, since a hash keeps one value per key.
const QHash<QString, QString>& table()
{
    // Standard freedesktop icon names, as the symbolic icons of the
    // Adwaita theme.
    static const QHash<QString, QString> names = {
        {u"film"_qs, u"video-x-generic-symbolic"_qs},
        {u"person.2"_qs, u"system-users-symbolic"_qs},
        {u"quote.bubble"_qs, u"insert-text-symbolic"_qs},
        {u"arrow.right"_qs, u"go-next-symbolic"_qs},
        {u"carrot"_qs, u"emoji-food-symbolic"_qs},
        {u"list.number"_qs, u"view-list-ordered-symbolic"_qs},
        {u"clock"_qs, u"preferences-system-time-symbolic"_qs},
        {u"square.grid.2x2"_qs, u"view-grid-symbolic"_qs},
        {u"exclamationmark.triangle"_qs, u"dialog-warning-symbolic"_qs},
        {u"funnel"_qs, u"view-sort-descending-symbolic"_qs},
        {u"chart.bar"_qs, u"x-office-spreadsheet-symbolic"_qs},
        {u"target"_qs, u"find-location-symbolic"_qs},
        {u"star"_qs, u"starred-symbolic"_qs},
        {u"layers"_qs, u"view-continuous-symbolic"_qs},
        {u"square"_qs, u"checkbox-symbolic"_qs},
        {u"checkmark.square"_qs, u"checkbox-checked-symbolic"_qs},
        {u"note.text"_qs, u"text-x-generic-symbolic"_qs},
        {u"wrench"_qs, u"applications-engineering-symbolic"_qs},
        {u"lock.shield"_qs, u"security-high-symbolic"_qs},
        {u"brain"_qs, u"document-open-recent-symbolic"_qs},
        {u"desktopcomputer"_qs, u"computer-symbolic"_qs},
        {u"network"_qs, u"network-workgroup-symbolic"_qs},
        {u"arrow.branch"_qs, u"network-wired-symbolic"_qs},
        {u"mic"_qs, u"audio-input-microphone-symbolic"_qs},
        {u"waveform"_qs, u"audio-x-generic-symbolic"_qs},
        {u"quote.opening"_qs, u"format-text-italic-symbolic"_qs},
        {u"hand.tap"_qs, u"input-mouse-symbolic"_qs},
        {u"play.rectangle"_qs, u"x-office-presentation-symbolic"_qs},
        {u"textformat"_qs, u"font-x-generic-symbolic"_qs},
        {u"photo"_qs, u"image-x-generic-symbolic"_qs},
        {u"sparkles"_qs, u"star-new-symbolic"_qs},
        {u"checkmark.seal"_qs, u"emblem-ok-symbolic"_qs},
        {u"checkmark.seal.fill"_qs, u"emblem-ok-symbolic"_qs},
        {u"building.columns"_qs, u"x-office-address-book-symbolic"_qs},
        {u"doc.text"_qs, u"x-office-document-symbolic"_qs},
        {u"doc.text.fill"_qs, u"x-office-document-symbolic"_qs},
        {u"doc.fill"_qs, u"text-x-generic-symbolic"_qs},
        {u"h.circle.fill"_qs, u"web-browser-symbolic"_qs},
        {u"text.quote"_qs, u"accessories-dictionary-symbolic"_qs},
        {u"testtube.2"_qs, u"applications-science-symbolic"_qs},
        {u"lightbulb"_qs, u"dialog-information-symbolic"_qs},
        {u"magnifyingglass"_qs, u"edit-find-symbolic"_qs},
        {u"chevron.up"_qs, u"go-up-symbolic"_qs},
        {u"chevron.down"_qs, u"go-down-symbolic"_qs},
        {u"xmark"_qs, u"window-close-symbolic"_qs},
        {u"arrow.up.and.down.text.horizontal"_qs, u"edit-find-replace-symbolic"_qs},
        {u"bolt.slash.fill"_qs, u"network-offline-symbolic"_qs},
        {u"sidebar.left"_qs, u"sidebar-show-symbolic"_qs},
        {u"sidebar.leading"_qs, u"sidebar-show-symbolic"_qs},
        {u"sidebar.right"_qs, u"sidebar-show-right-symbolic"_qs},
        {u"sidebar.trailing"_qs, u"sidebar-show-right-symbolic"_qs},
        // Toolbar, format and overflow menus, dictation and the status bar.
        {u"exclamationmark.triangle.fill"_qs, u"dialog-warning-symbolic"_qs},
        {u"folder.badge.plus"_qs, u"folder-new-symbolic"_qs},
        {u"folder"_qs, u"folder-symbolic"_qs},
        {u"paintpalette"_qs, u"applications-graphics-symbolic"_qs},
        {u"square.and.arrow.up"_qs, u"send-to-symbolic"_qs},
        {u"square.and.arrow.down"_qs, u"document-save-symbolic"_qs},
        {u"square.and.arrow.down.fill"_qs, u"document-save-symbolic"_qs},
        {u"arrow.uturn.backward"_qs, u"edit-undo-symbolic"_qs},
        {u"arrow.uturn.forward"_qs, u"edit-redo-symbolic"_qs},
        {u"gear"_qs, u"emblem-system-symbolic"_qs},
        {u"ellipsis.circle"_qs, u"view-more-symbolic"_qs},
        {u"rectangle.stack"_qs, u"view-paged-symbolic"_qs},
        {u"text.viewfinder"_qs, u"system-search-symbolic"_qs},
        {u"command.square"_qs, u"utilities-terminal-symbolic"_qs},
        {u"books.vertical"_qs, u"bookmark-new-symbolic"_qs},
        {u"mic.fill"_qs, u"audio-input-microphone-symbolic"_qs},
        {u"rectangle.split.2x1"_qs, u"view-dual-symbolic"_qs},
        {u"rectangle.split.2x1.fill"_qs, u"view-dual-symbolic"_qs},
        {u"list.bullet"_qs, u"view-list-bullet-symbolic"_qs},
        {u"number"_qs, u"emoji-symbols-symbolic"_qs},
        {u"cursorarrow"_qs, u"input-mouse-symbolic"_qs},
        {u"link"_qs, u"insert-link-symbolic"_qs},
        {u"globe"_qs, u"web-browser-symbolic"_qs},
        {u"checkmark.circle.fill"_qs, u"emblem-ok-symbolic"_qs},
        {u"circle.dashed"_qs, u"content-loading-symbolic"_qs},
        {u"xmark.circle.fill"_qs, u"dialog-error-symbolic"_qs},
        {u"gauge.with.dots.needle.33percent"_qs, u"power-profile-balanced-symbolic"_qs},
        {u"plus.circle.fill"_qs, u"list-add-symbolic"_qs},
        // Vault sidebar, action bar and tree.
        {u"doc.badge.plus"_qs, u"document-new-symbolic"_qs},
        {u"arrow.triangle.2.circlepath"_qs, u"view-refresh-symbolic"_qs},
        {u"arrow.clockwise"_qs, u"view-refresh-symbolic"_qs},
        {u"bolt.circle"_qs, u"system-run-symbolic"_qs},
        {u"bolt.circle.fill"_qs, u"system-run-symbolic"_qs},
        {u"house.fill"_qs, u"user-home-symbolic"_qs},
        {u"link.badge.plus"_qs, u"insert-link-symbolic"_qs},
        {u"folder.fill"_qs, u"folder-open-symbolic"_qs},
        // Inspector sections.
        {u"trash"_qs, u"user-trash-symbolic"_qs},
        {u"doc.text.magnifyingglass"_qs, u"document-print-preview-symbolic"_qs},
        {u"arrow.right.circle"_qs, u"go-next-symbolic"_qs},
        {u"wand.and.stars"_qs, u"tools-wizard-symbolic"_qs},
        {u"link.circle.fill"_qs, u"emblem-shared-symbolic"_qs},
        // The updater's panes.
        {u"arrow.down.circle.fill"_qs, u"software-update-available-symbolic"_qs},
        {u"arrow.down.circle"_qs, u"folder-download-symbolic"_qs},
        {u"shield.checkerboard"_qs, u"security-high-symbolic"_qs},
        {u"externaldrive"_qs, u"drive-harddisk-symbolic"_qs},
        {u"circle"_qs, u"radio-symbolic"_qs},
        // The account status, the AI-token top-up and the mirror workspace picker.
        {u"cloud.fill"_qs, u"weather-overcast-symbolic"_qs},
        {u"person.circle.fill"_qs, u"avatar-default-symbolic"_qs},
        {u"calendar"_qs, u"x-office-calendar-symbolic"_qs},
        {u"bolt.badge.a.fill"_qs, u"system-run-symbolic"_qs},
        {u"arrow.up.forward.app"_qs, u"send-to-symbolic"_qs},
        {u"plus.circle"_qs, u"list-add-symbolic"_qs},
        {u"plus"_qs, u"list-add-symbolic"_qs},
        // The skill browser.
        {u"bolt.horizontal.fill"_qs, u"system-run-symbolic"_qs},
        {u"bolt.horizontal"_qs, u"system-run-symbolic"_qs},
        {u"arrow.left"_qs, u"go-previous-symbolic"_qs},
        {u"checkmark"_qs, u"object-select-symbolic"_qs},
        // The settings window: colour schemes and the Git provider cards.
        {u"sun.max"_qs, u"weather-clear-symbolic"_qs},
        {u"moon"_qs, u"weather-clear-night-symbolic"_qs},
        {u"circle.lefthalf.filled"_qs, u"display-brightness-symbolic"_qs},
        {u"chevron.left.forwardslash.chevron.right"_qs, u"utilities-terminal-symbolic"_qs},
        {u"server.rack"_qs, u"network-server-symbolic"_qs},
        {u"shippingbox"_qs, u"package-x-generic-symbolic"_qs},
        {u"tray.full"_qs, u"folder-remote-symbolic"_qs},
        {u"hourglass"_qs, u"content-loading-symbolic"_qs},
        // The action palette's actions.
        {u"calendar.badge.clock"_qs, u"x-office-calendar-symbolic"_qs},
        {u"person.2.wave.2"_qs, u"system-users-symbolic"_qs},
        {u"envelope.arrow.triangle.branch"_qs, u"mail-message-new-symbolic"_qs},
        {u"safari"_qs, u"web-browser-symbolic"_qs},
        {u"checklist"_qs, u"view-list-bullet-symbolic"_qs},
        {u"text.badge.checkmark"_qs, u"document-properties-symbolic"_qs},
        {u"doc.richtext"_qs, u"x-office-document-symbolic"_qs},
        {u"doc.on.doc"_qs, u"edit-copy-symbolic"_qs},
        {u"icloud.and.arrow.up"_qs, u"send-to-symbolic"_qs},
        {u"chart.bar.doc.horizontal"_qs, u"x-office-spreadsheet-symbolic"_qs},
        {u"ellipsis"_qs, u"view-more-symbolic"_qs},
    };
    return names;
}

// The symbol's own bundled drawing where there is one (for names that common
// themes lack), else a small neutral circle.
QIcon fallbackIcon(const QString& symbol)
{
    // An empty path means there is no drawing for this symbol, so the neutral circle takes its
    // place.
    const QString bundled = bundledPath(symbol);
    const QString path = bundled.isEmpty() ? QStringLiteral(":/icons/symbol-fallback.svg") : bundled;
    // An icon made from a file reads and parses the drawing at once; the window shows
    // the same few drawings dozens of times, so each is read once (the drawings are
    // compiled in and never change). Icons belong to the GUI thread.
    const QCoreApplication* application = QCoreApplication::instance();
    // The cache below has no lock, so it may be touched by one thread only. Off the GUI thread, or
    // before an application object exists to tell which thread that is, the icon is made afresh
    // and not stored.
    if (!application || QThread::currentThread() != application->thread())
        return QIcon(path);
    // Keyed by path, not by symbol, so all symbols without a drawing share the single entry of the
    // neutral circle. Entries are never dropped; the number of compiled-in drawings bounds the
    // size.
    static QHash<QString, QIcon> made;
    auto found = made.constFind(path);
    // Inserting may rehash and make older iterators invalid, so found is replaced by the iterator
    // that insert returns.
    if (found == made.cend())
        found = made.insert(path, QIcon(path));
    // Returns a copy, which is cheap because QIcon shares its data implicitly; the caller's copy
    // stays valid when the cache grows later.
    return *found;
}

} // namespace

// Gives the resource path of the symbol's own drawing, or an empty text if there is none. The
// theme table is not consulted, so a symbol may have a drawing, a table entry, both or neither.
QString bundledPath(const QString& symbol)
{
    // Without this check an empty symbol would ask for ":/icons/symbols/.svg".
    if (symbol.isEmpty())
        return {};
    // The symbol goes in unchanged, dots included: "person.2" looks for
    // ":/icons/symbols/person.2.svg". A drawing's file name must therefore match its symbol
    // exactly.
    const QString path = u":/icons/symbols/"_qs + symbol + u".svg"_qs;
    return QFile::exists(path) ? path : QString();
}

// Lists the symbols of the theme table only; one that has nothing but a bundled drawing does not
// appear here.
QStringList symbols()
{
    // QHash gives its keys in an arbitrary order that can differ between runs, so they are sorted
    // to make the list stable.
    QStringList all = table().keys();
    all.sort();
    return all;
}

// The match is exact and case-sensitive, with no attempt at a related name: "mic.fill" is found
// because it has its own entry, not by way of "mic". A missing symbol gives nullopt, which icon()
// takes as the sign to skip the theme.
std::optional<QString> freedesktopName(const QString& symbol)
{
    const auto found = table().constFind(symbol);
    if (found == table().cend())
        return std::nullopt;
    return *found;
}

// Follows the chain for one symbol. "film" becomes "video-x-generic-symbolic" and is looked up in
// the theme; if the theme lacks it, or the symbol is not in the table at all, fallbackIcon
// supplies a drawing. The themed result is not cached here, so each call asks the theme again.
QIcon icon(const QString& symbol)
{
    // The names are Adwaita's. A desktop without an icon theme of its own (Qt then
    // looks only in hicolor, which has no symbolic icons) still finds them there.
    static const bool adwaitaFallback = [] {
        // Runs once, on the first call, and must come before the first fromTheme below so that
        // this lookup already sees Adwaita. A fallback theme other than hicolor is left as it is.
        if (QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    // The variable exists only to run its initialiser once; its value is not used.
    Q_UNUSED(adwaitaFallback);
    const auto name = freedesktopName(symbol);
    if (!name)
        return fallbackIcon(symbol);
    // As QIcon::fromTheme(name, fallback) decides, but the fallback (a drawing that is
    // read and parsed) is made only when the theme lacks the icon.
    QIcon themed = QIcon::fromTheme(*name);
    // Testing for null is not enough: an icon from a theme can be non-null and still have no
    // picture behind it, which shows as an empty list of sizes. Without the second test such an
    // icon would appear as a blank space.
    if (themed.isNull() || themed.availableSizes().isEmpty())
        return fallbackIcon(symbol);
    return themed;
}

} // namespace IconTable

QIcon IconTable::tinted(const QString& symbol, const QColor& color, int size)
{
    // QIcon takes ownership of the engine and deletes it with the last copy of the icon, so the
    // engine must not be deleted or kept elsewhere. Neither the name table nor the cache above is
    // consulted here; each call makes a new engine.
    return QIcon(new TintedSymbolEngine(symbol, color, size));
}
