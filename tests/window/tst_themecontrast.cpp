/*
 * Measures the contrast of the window's texts on a picture of it, once for each theme in light and
 * in dark. A row first puts theme and colour scheme into the shared AppSettings, then opens a
 * window on a small vault and renders it to a single image. The labels and buttons of the side
 * columns and the lines of the editor are located in window coordinates and measured on that
 * image. Failures are collected and reported together at the end. The settings outlive the rows,
 * so they are reset when the last one is done.
 */
#include <QTest>

#include <QAbstractButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>

#include "colourprobe.h"
#include "editor/editortextview.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/systemappearance.h"
#include "testenvironment.h"
#include "testregistry.h"
#include "windowfixture.h"

namespace tst_themecontrast {

// Every text of the window's sidebar, inspector and editor stands at least 3:1 against
// what lies behind it, in each of the eight themes, light and dark: the window is drawn
// offscreen with a vault note open and measured on its pixels.
class TestThemeContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textsReadableInEveryTheme_data();
    void textsReadableInEveryTheme();

private:
    // One vault for all rows, filled in initTestCase() and removed from disk with the test object.
    QTemporaryDir m_vault;
};

namespace {

// One of each kind of line the editor styles, each on its own line.
const char* const noteText = "---\n"
                             "title: Harbour notes\n"
                             "tags: [sea, boats]\n"
                             "status: draft\n"
                             "---\n"
                             "# Heading one\n"
                             "## Heading two\n"
                             "### Heading three\n"
                             "#### Heading four\n"
                             "Plain body text of the note.\n"
                             "> A quoted line\n"
                             "`inline code`\n"
                             "[[Other]]\n"
                             "[a link](https://example.org)\n"
                             "<!-- a comment -->\n"
                             "```\n"
                             "let x = 42;\n"
                             "```\n";

// A text that falls short, with the colours found, kept until the whole window is measured so that
// one run names every such text of a theme.
struct Failure {
    QString what;
    ColourProbe::Colours colours;
};

} // namespace

void TestThemeContrast::initTestCase()
{
    TestEnvironment::isolate();
    QVERIFY(write(m_vault.filePath(u"Harbour.md"_qs), noteText));
    // Gives the note's [[Other]] link a target and links back to Harbour.
    QVERIFY(write(m_vault.filePath(u"Other.md"_qs), "See [[Harbour]].\n"));
}

void TestThemeContrast::cleanupTestCase()
{
    AppSettings::shared().resetToDefaults();
}

void TestThemeContrast::textsReadableInEveryTheme_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("dark");
    // The rows come from the theme list itself, two for each entry, so a new theme is tested
    // without a change here.
    for (const EditorTemplate& theme : EditorTemplate::all()) {
        QTest::addRow("%s, light", qPrintable(theme.id)) << theme.id << false;
        QTest::addRow("%s, dark", qPrintable(theme.id)) << theme.id << true;
    }
}

void TestThemeContrast::textsReadableInEveryTheme()
{
    QFETCH(QString, theme);
    QFETCH(bool, dark);
    AppSettings& settings = AppSettings::shared();
    // Theme and scheme are set before the window is built, so it is created with the row's colours
    // and need not be restyled.
    settings.setTemplatesFollowSystemAppearance(true);
    settings.setColorScheme(dark ? ColorScheme::dark : ColorScheme::light);
    settings.applyTemplate(EditorTemplate::byId(theme));

    Window w;
    w.window->resize(1200, 800);
    w.model()->openVault(m_vault.path(), VaultEnumerationMode::lazyTree);
    QVERIFY(w.model()->activeVault());
    QVERIFY(w.model()->loadDocument(m_vault.filePath(u"Harbour.md"_qs)));
    // Gives the window time to load and lay out the note. The picture below is taken only once, so
    // whatever is not in place by then would be measured wrongly.
    QTest::qWait(50);
    QCoreApplication::processEvents();

    const QImage shown = ColourProbe::rendered(w.window);
    QList<Failure> failures;
    int measured = 0;
    // Takes an area in window coordinates, which are also those of the picture. Areas under 4
    // pixels in either direction are passed over and not counted, which also drops the empty
    // rectangles of parts that do not show.
    const auto measure = [&](const QString& what, const QRect& area) {
        if (area.width() < 4 || area.height() < 4)
            return;
        const ColourProbe::Colours colours = ColourProbe::coloursOf(shown, area);
        ++measured;
        // The limit itself passes: 3.0 is accepted, 2.99 is recorded.
        if (colours.ratio() < 3.0)
            failures << Failure{what, colours};
    };
    // The texts and symbols of the sidebar and the inspector, each where it shows. (The
    // connection's status dot is left out: the footer says the state in words too.)
    for (QWidget* slot : {w.content()->sidebarSlot(), w.content()->inspectorSlot()}) {
        const QRect slotArea(slot->mapTo(w.window, QPoint(0, 0)), slot->size());
        // Only what shows of a widget: a part scrolled out of its column is not drawn.
        const auto shownArea = [&w](QWidget* widget) {
            QRect area(widget->mapTo(w.window, QPoint(0, 0)), widget->size());
            // Cuts the area down by every parent up to the window. A label from y 780 to 799 in a
            // column that ends at 789 keeps its upper 10 pixels; one entirely outside becomes a
            // null rectangle.
            for (QWidget* clip = widget->parentWidget(); clip && clip != w.window; clip = clip->parentWidget())
                area &= QRect(clip->mapTo(w.window, QPoint(0, 0)), clip->size());
            return area;
        };
        for (QLabel* label : slot->findChildren<QLabel*>()) {
            // A label with a pixmap counts as a symbol and is measured even without text. Symbols
            // up to 6 pixels wide are skipped, which leaves out the status dot.
            const bool symbol = !label->pixmap().isNull();
            if (!label->isVisibleTo(w.window) || (!symbol && label->text().trimmed().isEmpty())
                || (symbol && label->width() <= 6))
                continue;
            const QRect area = shownArea(label);
            // contains() is false for a null rectangle, so a label scrolled out of sight is not
            // measured.
            if (slotArea.contains(area))
                measure(symbol ? u"symbol "_qs + label->objectName() : label->text().left(40), area);
        }
        for (QAbstractButton* button : slot->findChildren<QAbstractButton*>()) {
            // Disabled buttons are left out, so the limit applies only to buttons that can be
            // pressed.
            if (!button->isVisibleTo(w.window) || !button->isEnabled() || button->text().trimmed().isEmpty())
                continue;
            const QRect area = shownArea(button);
            if (slotArea.contains(area))
                measure(button->text().left(40), area);
        }
    }
    // The editor: each line of the note, where it shows.
    auto* editor = w.content()->findChild<EditorTextView*>();
    QVERIFY(editor);
    const QRect viewport(editor->viewport()->mapTo(w.window, QPoint(0, 0)), editor->viewport()->size());
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        // Blank lines have no text to measure, and the code fences are skipped by their exact
        // text.
        if (block.text().trimmed().isEmpty() || block.text() == u"```"_qs)
            continue;
        // The rectangle of a caret at the start of the block, relative to the viewport. It
        // supplies the line's top and height, so of a wrapped paragraph only the first line is
        // measured.
        const QRect line = editor->cursorRect(QTextCursor(block));
        // Shifts the line into window coordinates and widens it to the viewport. A line scrolled
        // out of view ends up empty, and measure() ignores it.
        const QRect area = QRect(viewport.left(), viewport.top() + line.top(), viewport.width(), line.height()) & viewport;
        measure(u"editor: "_qs + block.text(), area);
    }
    // Keeps an empty window from passing. The note has 16 lines that can be measured, so at least
    // 5 texts must come from the side columns.
    QVERIFY(measured > 20);
    QStringList report;
    // An entry reads like "Plan": #999999 on #ffffff, 2.85:1, with the ratio to two decimals.
    for (const Failure& failure : std::as_const(failures))
        report << u"\"%1\": %2 on %3, %4:1"_qs.arg(failure.what, failure.colours.foreground.name(),
                                                   failure.colours.background.name())
                      .arg(failure.colours.ratio(), 0, 'f', 2);
    QVERIFY2(failures.isEmpty(), qPrintable(report.join(u"; "_qs)));
}

QUILLMERE_TEST_MAIN(TestThemeContrast)
} // namespace tst_themecontrast
#include "tst_themecontrast.moc"
