/*
 * Checks how TemplateFonts turns the font names of a theme into installed fonts: resolveFont()
 * gives nothing when neither the name nor what may replace it is found, while resolvedCodeFont()
 * ends with some font in any case. initTestCase() runs first, registers the bundled fonts and
 * collects families that resolve. The tests then use that list or look up particular families with
 * firstInstalled(), and skip when the machine lacks what they need. Because Qt quietly substitutes
 * a font for an unknown family, most family checks go through QFontInfo, which reports the font
 * really used.
 */
#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>

#include "settings/editortemplate.h"
#include "settings/fontregistry.h"
#include "settings/templatefonts.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_templatefonts {

using namespace Qt::StringLiterals;

class TestTemplateFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void missingFontsNeverResolve_data();
    void missingFontsNeverResolve();
    void fallbackChainTakesFirstInstalledFamily();
    void nameAsFamilyIsTheLastResort();
    void familyStyleNames();
    void firstMemberIsUprightRegular();
    void sizeIsInPixels_data();
    void sizeIsInPixels();
    void codeFontNeverEmpty();
    void themesReachTheirStandIns_data();
    void themesReachTheirStandIns();
    void codeFontTriesTheThemesOwnFamilyFirst_data();
    void codeFontTriesTheThemesOwnFamilyFirst();
    void resolutionsFollowTheFontDatabase();

private:
    // Installed families whose fonts really load, for tests that need some.
    QStringList m_usable;
};

namespace {

// Has to remain a name that no machine has installed: the tests use it to push the search past the
// name itself.
const QString missing = u"Quillmere Missing Font"_s;

// The order of the candidates decides, not that of the database. The result has the database's
// spelling, so it can be compared exactly with what QFontInfo reports: asking for "dejavu serif"
// returns "DejaVu Serif".
std::optional<QString> firstInstalled(const QStringList& candidates)
{
    const QStringList families = QFontDatabase::families();
    for (const QString& candidate : candidates)
        for (const QString& family : families)
            if (family.compare(candidate, Qt::CaseInsensitive) == 0)
                return family;
    return std::nullopt;
}

} // namespace

void TestTemplateFonts::initTestCase()
{
    TestEnvironment::isolate();
    const QStringList bundled = FontRegistry::registerBundledFonts();
    for (const QString& family : bundled)
        QVERIFY2(QFontDatabase::families().contains(family), qPrintable(family));
    // Registering again must do no harm and return the same families in the same order.
    QCOMPARE(FontRegistry::registerBundledFonts(), bundled);

    // Being listed doesn't prove that a family can be loaded, so resolveFont() itself does the
    // sorting out. The list keeps the database's order and may end up empty or with one entry,
    // which is why the tests check its size before using it.
    for (const QString& family : QFontDatabase::families())
        if (TemplateFonts::resolveFont(family, 12, {}))
            m_usable.append(family);
}

void TestTemplateFonts::missingFontsNeverResolve_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("fallbacks");

    QTest::newRow("unknown name, no fallbacks") << missing << QStringList();
    // The empty string among the fallbacks must be passed over like an unknown family, not taken
    // as a request for the default font.
    QTest::newRow("unknown name and families") << missing << QStringList{u"Another Missing Family"_s, QString()};
    QTest::newRow("PostScript name of a missing family") << u"QuillmereMissing-Bold"_s << QStringList();
    QTest::newRow("empty name") << QString() << QStringList();
}

void TestTemplateFonts::missingFontsNeverResolve()
{
    QFETCH(QString, name);
    QFETCH(QStringList, fallbacks);
    // Qt would happily substitute a default font for any of these.
    QCOMPARE(TemplateFonts::resolveFont(name, 14, fallbacks), std::nullopt);
}

void TestTemplateFonts::fallbackChainTakesFirstInstalledFamily()
{
    if (m_usable.size() < 2)
        QSKIP("needs two installed font families");
    const QString first = m_usable.at(0);
    const QString second = m_usable.at(1);

    // The second family stands before the first on purpose: if the search followed the database's
    // order instead of the list's, it would return the first and the check below would fail.
    const auto font = TemplateFonts::resolveFont(missing, 14, {u"Another Missing Family"_s, second, first});
    QVERIFY(font);
    QCOMPARE(QFontInfo(*font).family(), second);

    // The name itself wins over the fallbacks when it is installed.
    const auto named = TemplateFonts::resolveFont(first, 14, {second});
    QVERIFY(named);
    QCOMPARE(QFontInfo(*named).family(), first);

    // Family names match regardless of case.
    const auto folded = TemplateFonts::resolveFont(missing, 14, {first.toUpper()});
    QVERIFY(folded);
    QCOMPARE(QFontInfo(*folded).family(), first);
}

// A missing family is followed by the families that stand in for it on Linux, and the
// name is walked as a family once the fallbacks have failed.
void TestTemplateFonts::nameAsFamilyIsTheLastResort()
{
    const auto serif = firstInstalled({u"DejaVu Serif"_s, u"Liberation Serif"_s});
    if (!serif || firstInstalled({u"Georgia"_s}))
        QSKIP("needs DejaVu Serif or Liberation Serif and no Georgia");
    const auto font = TemplateFonts::resolveFont(u"Georgia"_s, 16, {missing});
    QVERIFY(font);
    QCOMPARE(QFontInfo(*font).family(), *serif);

    // The diary theme's script font is rarely installed; its list ends in Georgia.
    const EditorTemplate& diary = EditorTemplate::diary();
    if (firstInstalled(*diary.fonts.fallbackFamilies))
        QSKIP("one of the script families is installed");
    const auto diaryFont =
        TemplateFonts::resolveFont(diary.fonts.editorFont, diary.fonts.editorFontSize, *diary.fonts.fallbackFamilies);
    QVERIFY(diaryFont);
    QCOMPARE(QFontInfo(*diaryFont).family(), *serif);
}

void TestTemplateFonts::familyStyleNames()
{
    const auto family = firstInstalled({u"DejaVu Sans"_s});
    if (!family || !QFontDatabase::styles(*family).contains(u"Bold"_s))
        QSKIP("needs DejaVu Sans Bold");

    // The part after the hyphen is read as a style: "DejaVu Sans-Bold" means the Bold member of
    // DejaVu Sans. The weight is checked as well, because the regular member would pass the family
    // check.
    const auto bold = TemplateFonts::resolveFont(*family + u"-Bold"_s, 14, {});
    QVERIFY(bold);
    QCOMPARE(QFontInfo(*bold).family(), *family);
    QCOMPARE(QFontInfo(*bold).weight(), int(QFont::Bold));

    // A style the family does not have is no font of that name.
    QCOMPARE(TemplateFonts::resolveFont(*family + u"-Nonexistent"_s, 14, {}), std::nullopt);
}

void TestTemplateFonts::firstMemberIsUprightRegular()
{
    // The database lists this family's oblique member before its book member.
    const auto family = firstInstalled({u"DejaVu Sans"_s});
    if (!family)
        QSKIP("needs DejaVu Sans");
    const auto font = TemplateFonts::resolveFont(*family, 14, {});
    QVERIFY(font);
    const QFontInfo info(*font);
    // Simply taking the first member the database lists would give an oblique font here.
    QCOMPARE(info.style(), QFont::StyleNormal);
    QCOMPARE(info.weight(), int(QFont::Normal));
}

void TestTemplateFonts::sizeIsInPixels_data()
{
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("pixels");

    QTest::newRow("whole points") << 14.0 << 14;
    // Tells rounding from cutting off, which would give 13.
    QTest::newRow("rounded") << 13.6 << 14;
    // QFont refuses pixel sizes of zero or less, so this row and the two below, a negative size
    // and one that is not a number, must all end at 1.
    QTest::newRow("zero") << 0.0 << 1;
    QTest::newRow("negative") << -3.0 << 1;
    QTest::newRow("not a number") << std::nan("") << 1;
}

void TestTemplateFonts::sizeIsInPixels()
{
    QFETCH(double, size);
    QFETCH(int, pixels);
    if (m_usable.isEmpty())
        QSKIP("needs an installed font family");
    const auto font = TemplateFonts::resolveFont(m_usable.first(), size, {});
    QVERIFY(font);
    // pixelSize() is -1 for a font whose size was set in points, so this checks the unit as well
    // as the number.
    QCOMPARE(font->pixelSize(), pixels);

    // With the theme's code font missing, the font comes from the generic fallbacks; the same size
    // rule has to hold on that path.
    TemplateFonts fonts = EditorTemplate::coder().fonts;
    fonts.codeFont = missing;
    QCOMPARE(fonts.resolvedCodeFont(size).pixelSize(), pixels);
}

void TestTemplateFonts::codeFontNeverEmpty()
{
    TemplateFonts fonts = EditorTemplate::coder().fonts;
    fonts.codeFont = missing;
    // The theme's own fallbacks play no part in the code font.
    fonts.fallbackFamilies = m_usable.isEmpty() ? QStringList() : QStringList{m_usable.last()};

    const QFont code = fonts.resolvedCodeFont(13);
    // Holds even on a machine where no usable family was found and the fallback list is empty.
    QVERIFY(!code.family().isEmpty());
    QCOMPARE(code.pixelSize(), 13);

    const auto mono = firstInstalled({u"DejaVu Sans Mono"_s, u"Liberation Mono"_s});
    // Any of these may be preferred to the two families above, so the exact family is only
    // predictable when none of them is installed.
    if (mono && !firstInstalled({u"SF Mono"_s, u"Menlo"_s, u"Monaco"_s, u"Courier"_s}))
        QCOMPARE(QFontInfo(code).family(), *mono);
}

void TestTemplateFonts::themesReachTheirStandIns_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("font"); // "editor", "heading" or "code"
    QTest::addColumn<QStringList>("expected"); // the first of these that is installed

    QTest::newRow("amigo body") << u"amigo"_s << u"editor"_s << QStringList{u"Topaz Unicode KS13"_s, u"Amiga"_s};
    QTest::newRow("amigo code") << u"amigo"_s << u"code"_s << QStringList{u"Topaz Unicode KS13"_s, u"Amiga"_s};
    QTest::newRow("c3p64 body") << u"c3p64"_s << u"editor"_s << QStringList{u"Press Start 2P"_s, u"C-64"_s};
    QTest::newRow("c3p64 heading") << u"c3p64"_s << u"heading"_s << QStringList{u"Press Start 2P"_s, u"C-64"_s};
    QTest::newRow("storybook body") << u"storybook"_s << u"editor"_s << QStringList{u"Courier Prime"_s};
    QTest::newRow("storybook heading") << u"storybook"_s << u"heading"_s << QStringList{u"Courier Prime"_s};
    QTest::newRow("coder body") << u"coder"_s << u"editor"_s
                                << QStringList{u"Menlo"_s, u"DejaVu Sans Mono"_s, u"Liberation Mono"_s};
}

void TestTemplateFonts::themesReachTheirStandIns()
{
    QFETCH(QString, theme);
    QFETCH(QString, font);
    QFETCH(QStringList, expected);

    const auto family = firstInstalled(expected);
    if (!family)
        QSKIP(qPrintable(u"none of "_s + expected.join(u", "_s) + u" is installed"_s));

    const TemplateFonts& fonts = EditorTemplate::byId(theme).fonts;
    // Any word other than "editor" or "heading" selects the code font.
    const QString name = font == u"editor"_s ? fonts.editorFont
        : font == u"heading"_s               ? fonts.headingFont
                                             : fonts.codeFont;
    // The "code" rows also go through resolveFont() with the theme's fallbacks; resolvedCodeFont()
    // has its own test below. One size serves for all three fonts, since only the family is
    // compared.
    const auto resolved = TemplateFonts::resolveFont(name, fonts.editorFontSize, *fonts.fallbackFamilies);
    QVERIFY(resolved);
    QCOMPARE(QFontInfo(*resolved).family(), *family);
}

void TestTemplateFonts::codeFontTriesTheThemesOwnFamilyFirst_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QStringList>("expected"); // the first of these that is installed

    // The theme's code family, then what stands in for it, before any generic code font.
    QTest::newRow("storybook") << u"storybook"_s << QStringList{u"Courier"_s, u"Courier Prime"_s};
    QTest::newRow("amigo") << u"amigo"_s << QStringList{u"TopazUnicodeKS13"_s, u"Amiga"_s};
    QTest::newRow("c3p64") << u"c3p64"_s << QStringList{u"PressStart2P"_s, u"C-64"_s};
    QTest::newRow("coder") << u"coder"_s << QStringList{u"Menlo"_s, u"DejaVu Sans Mono"_s, u"Liberation Mono"_s};
}

void TestTemplateFonts::codeFontTriesTheThemesOwnFamilyFirst()
{
    QFETCH(QString, theme);
    QFETCH(QStringList, expected);
    const auto family = firstInstalled(expected);
    if (!family)
        QSKIP(qPrintable(u"none of "_s + expected.join(u", "_s) + u" is installed"_s));
    const TemplateFonts& fonts = EditorTemplate::byId(theme).fonts;
    // The factor makes for a fractional size in many cases: an editor size of 14 asks for 12.6,
    // which is rounded to 13 pixels. The family must not depend on it.
    QCOMPARE(QFontInfo(fonts.resolvedCodeFont(0.9 * fonts.editorFontSize)).family(), *family);
}

// A font added to the database, or taken from it, changes the answer for its name at
// once, also for a name and size asked for before.
void TestTemplateFonts::resolutionsFollowTheFontDatabase()
{
    // A font no system configuration knows: the icon font of Qt's documentation.
    const QString file = u"/usr/share/qt6/doc/global/template/style/icomoon.ttf"_s;
    if (!QFile::exists(file))
        QSKIP("No font file outside the system's configuration to add");
    // This call and the next ask before the font is added, so that an answer remembered from now
    // would show up as a wrong one later.
    const QFont base = TemplateFonts{.codeFont = u"icomoon"_s}.resolvedCodeFont(14);
    QVERIFY(!TemplateFonts::resolveFont(u"icomoon"_s, 14, {}));
    const int id = QFontDatabase::addApplicationFont(file);
    QVERIFY(id >= 0);
    const QStringList added = QFontDatabase::applicationFontFamilies(id);
    QVERIFY(!added.isEmpty());
    const QString family = added.first();
    const auto found = TemplateFonts::resolveFont(family, 14, {});
    // QFontInfo has to be asked while the font is still in the database; after the removal it
    // would report a substitute.
    const QString foundFamily = found ? QFontInfo(*found).family() : QString();
    const QFont code = TemplateFonts{.codeFont = family}.resolvedCodeFont(14);
    // The font is removed before the results are compared, because a failed comparison returns at
    // once and would leave it registered in the process.
    QVERIFY(QFontDatabase::removeApplicationFont(id));
    QCOMPARE(foundFamily, family);
    // Compares the family that was requested in the QFont, not the one in use, as the font itself
    // is gone by now.
    QCOMPARE(code.family(), family);
    QVERIFY(base.family() != family);

    QVERIFY(!TemplateFonts::resolveFont(family, 14, {}));
    // The code font found a moment ago for the same name and size must not be handed out again;
    // the search has to move on to another family.
    QVERIFY(TemplateFonts{.codeFont = family}.resolvedCodeFont(14).family() != family);
}

QUILLMERE_TEST_MAIN(TestTemplateFonts)
} // namespace tst_templatefonts
#include "tst_templatefonts.moc"
