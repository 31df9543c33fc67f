#include "fontregistry.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <cstdio>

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
    files.sort();
    return files;
}

QStringList registerAll()
{
    QStringList loaded;
    for (const QString& path : bundledFontFiles()) {
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
            std::fprintf(stdout, "[Quillmere] Could not register the font %s\n", qUtf8Printable(path));
            std::fflush(stdout);
            continue;
        }
        for (const QString& family : families)
            if (!loaded.contains(family))
                loaded.append(family);
    }
    return loaded;
}

} // namespace

QStringList FontRegistry::registerBundledFonts()
{
    static const QStringList families = registerAll();
    return families;
}
