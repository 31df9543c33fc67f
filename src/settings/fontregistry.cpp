/*
 * Loads the bundled font files into Qt's font database once per process and adds a colour emoji
 * family to a font's family list. The two functions share no state; the second looks only at what
 * the database holds when it is called.
 */
#include "fontregistry.h"

#include "settingslog.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace {

QStringList bundledFontFiles()
{
    QStringList files;
    QDirIterator it(u":/fonts"_s, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == u"ttf"_s || suffix == u"otf"_s)
            files.append(path);
    }
    // Directory iteration promises no order; sorting makes the registration order and the returned
    // family list repeatable.
    files.sort();
    return files;
}

QStringList registerAll()
{
    QStringList loaded;
    for (const QString& path : bundledFontFiles()) {
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id means the file was refused. An accepted file without families counts as a
        // failure too, and its registration is undone below.
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
            qCWarning(lcSettings) << "Could not register the font" << path;
            continue;
        }
        for (const QString& family : families)
            if (!loaded.contains(family))
                loaded.append(family);
    }
    return loaded;
}

const QString colourEmojiFamily = u"Noto Color Emoji"_s;

} // namespace

QStringList FontRegistry::registerBundledFonts()
{
    static const QStringList families = registerAll();
    return families;
}

QFont FontRegistry::withColourEmoji(QFont font)
{
    // Starting from the single family keeps it in front when setFamilies replaces the list:
    // "Serif" becomes "Serif", "Noto Color Emoji".
    QStringList families = font.families().isEmpty() ? QStringList{font.family()} : font.families();
    if (!families.contains(colourEmojiFamily) && QFontDatabase::families().contains(colourEmojiFamily)) {
        families.append(colourEmojiFamily);
        font.setFamilies(families);
    }
    return font;
}
