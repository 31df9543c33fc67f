#include "templatefonts.h"

#include "fontregistry.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <tuple>

#include "foundation/textrules.h"

using namespace Qt::StringLiterals;

namespace {

bool sameList(const std::optional<QStringList>& a, const std::optional<QStringList>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (a->size() != b->size())
        return false;
    for (qsizetype i = 0; i < a->size(); ++i)
        if (!TextRules::canonicallyEqual(a->at(i), b->at(i)))
            return false;
    return true;
}

// Families that Linux desktops rarely carry, with the installed families that stand in
// for them, tried in order after the family itself. Keys are case-folded.
const QHash<QString, QStringList>& standIns()
{
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        const auto add = [&t](std::initializer_list<QString> names, const QStringList& families) {
            for (const QString& n : names)
                t.insert(n.toCaseFolded(), families);
        };
        // Debian's fonts-amiga and fonts-sixtyfour for the bundled retro fonts.
        add({u"Topaz Unicode KS13"_s, u"TopazUnicodeKS13"_s}, {u"Amiga"_s});
        add({u"Press Start 2P"_s, u"PressStart2P"_s}, {u"C-64"_s});
        add({u"Courier Prime"_s, u"CourierPrime"_s, u"Courier"_s, u"Courier New"_s},
            {u"Courier Prime"_s, u"Liberation Mono"_s, u"DejaVu Sans Mono"_s});
        add({u"Menlo"_s, u"Monaco"_s, u"SF Mono"_s}, {u"DejaVu Sans Mono"_s, u"Liberation Mono"_s});
        add({u"Calibri"_s, u"Helvetica Neue"_s, u"Avenir Next"_s, u"Helvetica"_s, u"Lucida Grande"_s,
             u"HelveticaNeue"_s},
            {u"DejaVu Sans"_s, u"Liberation Sans"_s});
        add({u"Georgia"_s, u"Times New Roman"_s, u"Charter"_s, u"Palatino"_s},
            {u"DejaVu Serif"_s, u"Liberation Serif"_s});
        return t;
    }();
    return table;
}

// What the font database answered, kept until it changes (fonts added or removed): a
// theme's fonts are resolved by every pane and by several of the formats of its styles,
// with the same names and sizes. Only on the GUI thread, whose application tells of
// every change; elsewhere nothing is kept.
struct Resolutions {
    std::optional<QStringList> families;
    QHash<QString, std::optional<QFont>> fonts;
};

Resolutions* resolutions()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application || QThread::currentThread() != application->thread())
        return nullptr;
    static Resolutions kept;
    static QPointer<QGuiApplication> watched;
    if (watched != application) {
        kept = Resolutions{};
        watched = application;
        QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application, [] { kept = Resolutions{}; });
    }
    return &kept;
}

QStringList installedFamilies()
{
    Resolutions* kept = resolutions();
    if (!kept)
        return QFontDatabase::families();
    if (!kept->families)
        kept->families = QFontDatabase::families();
    return *kept->families;
}

// The answer of `resolve` for `key`, resolved once while the font database stays as it is.
template <typename Resolve>
std::optional<QFont> keptFont(const QString& key, Resolve resolve)
{
    // Emoji the family lacks are drawn in colour, not in the outline face installed for
    // PDFs, which fontconfig ranks first.
    const auto colourEmoji = [&]() {
        std::optional<QFont> font = resolve();
        if (font)
            font = FontRegistry::withColourEmoji(*font);
        return font;
    };
    Resolutions* kept = resolutions();
    if (!kept)
        return colourEmoji();
    const auto found = kept->fonts.constFind(key);
    if (found != kept->fonts.cend())
        return *found;
    std::optional<QFont> font = colourEmoji();
    // The database may have changed while resolving (a first query fills it).
    if ((kept = resolutions()))
        kept->fonts.insert(key, font);
    return font;
}

// Points are device-independent pixels; a size that is not a usable number gets 1.
int pixelSizeFor(double size)
{
    if (!std::isfinite(size) || size < 1)
        return 1;
    return qRound(std::min(size, 10000.0));
}

// The installed family of that name (case-insensitive), spelled as the font database
// spells it. Never a family the system would substitute.
std::optional<QString> installedFamily(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QStringList families = installedFamilies();
    for (const QString& family : families)
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    return std::nullopt;
}

// The first member of a family: regular upright members before slanted ones, then the
// weight and width nearest to normal, otherwise in the database's order.
std::optional<QString> firstMember(const QString& family)
{
    const QStringList styles = QFontDatabase::styles(family);
    if (styles.isEmpty())
        return std::nullopt;
    // Each member is looked up once; the first of the lowest rank wins.
    const auto rank = [&family](const QString& style) {
        const QFont f = QFontDatabase::font(family, style, 12);
        const int stretch = f.stretch() == QFont::AnyStretch ? QFont::Unstretched : f.stretch();
        return std::tuple(f.style() != QFont::StyleNormal, std::abs(f.weight() - QFont::Normal),
                          std::abs(stretch - QFont::Unstretched));
    };
    qsizetype best = 0;
    auto bestRank = rank(styles.first());
    for (qsizetype i = 1; i < styles.size(); ++i) {
        const auto r = rank(styles.at(i));
        if (r < bestRank) {
            best = i;
            bestRank = r;
        }
    }
    if (styles.at(best).isEmpty())
        return std::nullopt;
    return styles.at(best);
}

// The member of an installed family at a size, when the font really loads as that family.
std::optional<QFont> loadMember(const QString& family, const QString& style, double size)
{
    QFont font = QFontDatabase::font(family, style, 12);
    // Keep the member's weight and slant but not its style name: a font that names
    // its style ignores later bold and italic requests (styled Markdown needs them).
    font.setStyleName(QString());
    font.setPixelSize(pixelSizeFor(size));
    const QString loaded = QFontInfo(font).family();
    if (loaded.compare(family, Qt::CaseInsensitive) != 0 && !family.startsWith(loaded + u" ["_s, Qt::CaseInsensitive))
        return std::nullopt;
    return font;
}

std::optional<QFont> familyFont(const QString& name, double size)
{
    const auto family = installedFamily(name);
    if (!family)
        return std::nullopt;
    const auto style = firstMember(*family);
    if (!style)
        return std::nullopt;
    return loadMember(*family, *style, size);
}

// A family name, then its stand-ins.
std::optional<QFont> walkFamily(const QString& name, double size)
{
    if (auto font = familyFont(name, size))
        return font;
    const auto it = standIns().constFind(name.toCaseFolded());
    if (it == standIns().constEnd())
        return std::nullopt;
    for (const QString& standIn : *it)
        if (auto font = familyFont(standIn, size))
            return font;
    return std::nullopt;
}

// A font name: an installed family, or "Family-Style" naming one of its styles.
std::optional<QFont> namedFont(const QString& name, double size)
{
    if (installedFamily(name))
        return familyFont(name, size);
    const qsizetype dash = name.lastIndexOf(u'-');
    if (dash <= 0)
        return std::nullopt;
    const auto family = installedFamily(name.left(dash));
    if (!family)
        return std::nullopt;
    const QString wanted = name.mid(dash + 1);
    const QStringList styles = QFontDatabase::styles(*family);
    for (const QString& style : styles)
        if (!style.isEmpty() && style.compare(wanted, Qt::CaseInsensitive) == 0)
            return loadMember(*family, style, size);
    return std::nullopt;
}

// The families a font name stands for: the name itself, then, for a "Family-Style"
// name, the family part.
QStringList ownFamilies(const QString& name)
{
    QStringList families{name};
    const qsizetype dash = name.lastIndexOf(u'-');
    if (dash > 0)
        families.append(name.left(dash));
    return families;
}

} // namespace

bool TemplateFonts::operator==(const TemplateFonts& o) const
{
    using TextRules::canonicallyEqual;
    return canonicallyEqual(editorFont, o.editorFont) && editorFontSize == o.editorFontSize
        && canonicallyEqual(headingFont, o.headingFont) && canonicallyEqual(codeFont, o.codeFont)
        && lineSpacing == o.lineSpacing && paragraphSpacing == o.paragraphSpacing
        && sameList(fallbackFamilies, o.fallbackFamilies);
}

std::optional<QFont> TemplateFonts::resolveFont(const QString& name, double size, const QStringList& fallbackFamilies)
{
    // Only the pixel size decides among sizes.
    const QString key =
        u"text\x1f"_s + QString::number(pixelSizeFor(size)) + u'\x1f' + name + u'\x1f' + fallbackFamilies.join(u'\x1f');
    return keptFont(key, [&]() -> std::optional<QFont> {
        if (auto font = namedFont(name, size))
            return font;
        for (const QString& family : fallbackFamilies)
            if (auto font = walkFamily(family, size))
                return font;
        return walkFamily(name, size);
    });
}

QFont TemplateFonts::resolvedCodeFont(double size) const
{
    const QString key = u"code\x1f"_s + QString::number(pixelSizeFor(size)) + u'\x1f' + codeFont;
    const std::optional<QFont> installed = keptFont(key, [&]() -> std::optional<QFont> {
        // The theme's own code family and what stands in for it come before the generic
        // code families: a screenplay's "Courier" is better served by Courier Prime than
        // by the stand-in of "SF Mono".
        if (auto font = namedFont(codeFont, size))
            return font;
        for (const QString& family : ownFamilies(codeFont))
            if (auto font = walkFamily(family, size))
                return font;
        static const QStringList codeFamilies{u"SF Mono"_s, u"Menlo"_s, u"Monaco"_s, u"Courier"_s};
        for (const QString& family : codeFamilies)
            if (auto font = walkFamily(family, size))
                return font;
        return std::nullopt;
    });
    if (installed)
        return *installed;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (fixed.family().isEmpty())
        fixed = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    fixed.setPixelSize(pixelSizeFor(size));
    return fixed;
}

OrderedJson TemplateFonts::toJson() const
{
    OrderedJson j = OrderedJson::object();
    j.insert(u"editorFont"_s, editorFont)
        .insert(u"editorFontSize"_s, editorFontSize)
        .insert(u"headingFont"_s, headingFont)
        .insert(u"codeFont"_s, codeFont)
        .insert(u"lineSpacing"_s, lineSpacing)
        .insert(u"paragraphSpacing"_s, paragraphSpacing);
    if (fallbackFamilies)
        j.insert(u"fallbackFamilies"_s, OrderedJson::stringArray(*fallbackFamilies));
    return j;
}

JsonResult<TemplateFonts> TemplateFonts::fromJson(const QJsonValue& value)
{
    JsonReader r(value, u"TemplateFonts"_s);
    TemplateFonts f;
    f.editorFont = r.string(u"editorFont"_s);
    f.editorFontSize = r.number(u"editorFontSize"_s);
    f.headingFont = r.string(u"headingFont"_s);
    f.codeFont = r.string(u"codeFont"_s);
    f.lineSpacing = r.number(u"lineSpacing"_s);
    f.paragraphSpacing = r.number(u"paragraphSpacing"_s);
    f.fallbackFamilies = r.optStringArray(u"fallbackFamilies"_s);
    if (!r.ok())
        return std::unexpected(r.error());
    return f;
}
