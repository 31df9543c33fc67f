#include <QGuiApplication>
#include <QJsonObject>
#include <QPalette>
#include <QTest>
#include <functional>

#include "foundation/hexcolor.h"
#include "foundation/jsonreader.h"
#include "foundation/textrules.h"
#include "settings/editortemplate.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_editortemplate {

using namespace Qt::StringLiterals;

class TestEditorTemplate : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { TestEnvironment::isolate(); }

    void byId_data();
    void byId();
    void allIsInMenuOrder();
    void namedConstantsAreTheListEntries();
    void builtInValues();
    void everyPaletteColourHasAHexForm();
    void lineSpacingMatchesLineHeightExceptDiary();
    void previewText();
    void equalityIsFieldByField();

    void luminance_data();
    void luminance();
    void toolbarTextColour_data();
    void toolbarTextColour();
    void textsStandOutFromTheirBackgrounds_data();
    void textsStandOutFromTheirBackgrounds();

    void jsonRoundTrip_data();
    void jsonRoundTrip();
    void jsonKeyOrder();
    void jsonRequiredKeys_data();
    void jsonRequiredKeys();
    void jsonOptionalKeys();
    void fallbackFamiliesAbsentDiffersFromEmpty();
};

namespace {

QStringList builtInIds()
{
    return {u"neutral"_s, u"terminal"_s, u"book"_s, u"coder"_s, u"diary"_s, u"storybook"_s, u"amigo"_s, u"c3p64"_s};
}

QJsonObject asObject(const OrderedJson& json)
{
    const auto bytes = json.toJson();
    if (!bytes)
        return {};
    const auto parsed = Json::parse(*bytes);
    return parsed ? parsed->toObject() : QJsonObject();
}

QList<const TemplateColors*> palettesOf(const EditorTemplate& t)
{
    QList<const TemplateColors*> out{&t.colors};
    if (t.darkColors)
        out.append(&*t.darkColors);
    return out;
}

QStringList colourStrings(const TemplateColors& c)
{
    QStringList out{c.background,       c.text,      c.accent,         c.heading1, c.heading2, c.heading3,
                    c.heading4,         c.code,      c.codeBackground, c.link,     c.comment,  c.blockquote,
                    c.blockquoteBorder, c.selection, c.cursor};
    for (const auto& optional : {c.codeKeyword, c.codeString, c.codeNumber, c.codeFunction})
        out.append(optional.value_or(QString()));
    return out;
}

} // namespace

void TestEditorTemplate::byId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    for (const QString& id : builtInIds())
        QTest::newRow(qPrintable(id)) << id << id;
    QTest::newRow("unknown id gives coder") << u"sepia"_s << u"coder"_s;
    QTest::newRow("empty id gives coder") << QString() << u"coder"_s;
    QTest::newRow("case matters") << u"Neutral"_s << u"coder"_s;
    QTest::newRow("no trimming") << u" neutral"_s << u"coder"_s;
    QTest::newRow("display name is not an id") << u"C3P64"_s << u"coder"_s;
}

void TestEditorTemplate::byId()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    const EditorTemplate& t = EditorTemplate::byId(id);
    QCOMPARE(t.id, expected);
    if (expected == u"coder"_s)
        QVERIFY(t == EditorTemplate::defaultTemplate());
}

void TestEditorTemplate::allIsInMenuOrder()
{
    const QList<EditorTemplate>& all = EditorTemplate::all();
    QStringList ids;
    for (const EditorTemplate& t : all)
        ids.append(t.id);
    QCOMPARE(ids, builtInIds());
    QVERIFY(EditorTemplate::defaultTemplate() == all.at(3));
    QVERIFY(!EditorTemplate::defaultTemplate().darkColors.has_value());
    // Built once: the same storage on every call.
    QCOMPARE(&EditorTemplate::all(), &all);
}

void TestEditorTemplate::namedConstantsAreTheListEntries()
{
    const QList<std::function<const EditorTemplate&()>> named{
        &EditorTemplate::neutral, &EditorTemplate::terminal,  &EditorTemplate::book,  &EditorTemplate::coder,
        &EditorTemplate::diary,   &EditorTemplate::storybook, &EditorTemplate::amigo, &EditorTemplate::c3p64};
    QCOMPARE(named.size(), EditorTemplate::all().size());
    for (qsizetype i = 0; i < named.size(); ++i)
        QVERIFY2(named.at(i)() == EditorTemplate::all().at(i), qPrintable(builtInIds().at(i)));

    QStringList withDark;
    for (const EditorTemplate& t : EditorTemplate::all())
        if (t.darkColors)
            withDark.append(t.id);
    QCOMPARE(withDark, (QStringList{u"neutral"_s, u"book"_s, u"diary"_s, u"storybook"_s}));
}

namespace {

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = TemplateColors::relativeLuminance(a);
    const double lb = TemplateColors::relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour with an opacity as it shows over the background.
QColor over(const QColor& colour, const QColor& background)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                            float(colour.greenF() * a + background.greenF() * (1 - a)),
                            float(colour.blueF() * a + background.blueF() * (1 - a)));
}

} // namespace

// Every colour a theme draws text in stands at least 3:1 against what it is drawn on,
// in both palettes of every theme: the text, headings, links, comments and quotes on
// the background, the code colours on the code background, the text on a selection.
void TestEditorTemplate::textsStandOutFromTheirBackgrounds_data()
{
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("backing"); // what a translucent background lies on
    for (const EditorTemplate& t : EditorTemplate::all()) {
        for (const TemplateColors* colors : palettesOf(t)) {
            const char* variant = colors == &t.colors ? "light" : "dark";
            const auto row = [&](const char* what, const QString& fg, const QString& bg) {
                QTest::addRow("%s %s, %s", qPrintable(t.id), variant, what) << fg << bg << colors->background;
            };
            row("text", colors->text, colors->background);
            row("accent", colors->accent, colors->background);
            row("heading 1", colors->heading1, colors->background);
            row("heading 2", colors->heading2, colors->background);
            row("heading 3", colors->heading3, colors->background);
            row("heading 4", colors->heading4, colors->background);
            row("link", colors->link, colors->background);
            row("comment", colors->comment, colors->background);
            row("quote", colors->blockquote, colors->background);
            row("text on a selection", colors->text, colors->selection);
            row("code", colors->code, colors->codeBackground);
            for (const auto& [name, token] :
                 {std::pair{"keyword", colors->codeKeyword}, std::pair{"string", colors->codeString},
                  std::pair{"number", colors->codeNumber}, std::pair{"function", colors->codeFunction}})
                if (token)
                    row(name, *token, colors->codeBackground);
        }
    }
}

void TestEditorTemplate::textsStandOutFromTheirBackgrounds()
{
    QFETCH(QString, foreground);
    QFETCH(QString, background);
    QFETCH(QString, backing);
    const QColor base = nsColorFromHex(backing);
    const QColor bg = over(nsColorFromHex(background), base);
    const QColor fg = over(nsColorFromHex(foreground), bg);
    const double ratio = contrastRatio(fg, bg);
    QVERIFY2(ratio >= 3.0, qPrintable(u"%1 on %2: %3:1"_s.arg(foreground, background).arg(ratio, 0, 'f', 2)));
}

void TestEditorTemplate::builtInValues()
{
    const EditorTemplate& neutral = EditorTemplate::neutral();
    QCOMPARE(neutral.name, u"Neutral"_s);
    QCOMPARE(neutral.description, u"Classic word-processor style \u2014 macOS system look with clean typography"_s);
    QCOMPARE(neutral.darkColors->codeFunction, u"#5DD8FF"_s);
    QCOMPARE(neutral.fonts.fallbackFamilies,
             (QStringList{u"Calibri"_s, u"Helvetica Neue"_s, u"Avenir Next"_s, u"Helvetica"_s, u"Lucida Grande"_s}));

    const EditorTemplate& amigo = EditorTemplate::amigo();
    QCOMPARE(amigo.colors.background, u"#0055AA"_s);
    QCOMPARE(amigo.colors.selection, u"#FF880033"_s);
    QCOMPARE(amigo.fonts.editorFont, u"TopazUnicodeKS13"_s);
    QCOMPARE(amigo.spacing.lineHeight, 2.0);

    const EditorTemplate& c3p64 = EditorTemplate::c3p64();
    QCOMPARE(c3p64.name, u"C3P64"_s);
    QCOMPARE(c3p64.colors.selection, u"#7869C455"_s);
    QCOMPARE(c3p64.fonts.editorFontSize, 12.0);
    QCOMPARE(c3p64.fonts.paragraphSpacing, 22.0);

    const EditorTemplate& storybook = EditorTemplate::storybook();
    QCOMPARE(storybook.fonts.headingFont, u"Courier-Bold"_s);
    QCOMPARE(storybook.darkColors->background, u"#151515"_s);
    QCOMPARE(storybook.spacing.leftMargin, 78.0);

    const EditorTemplate& book = EditorTemplate::book();
    QCOMPARE(book.spacing.topMargin, 60.0);
    QCOMPARE(book.darkColors->accent, u"#D4A373"_s);
}

// Every colour of every built-in palette is a six- or eight-digit hex colour, all
// nineteen are set, and every theme has a fallback list.
void TestEditorTemplate::everyPaletteColourHasAHexForm()
{
    static const QRegularExpression form(u"^#([0-9A-F]{6}|[0-9A-F]{8})$"_s);
    for (const EditorTemplate& t : EditorTemplate::all()) {
        QVERIFY2(t.fonts.fallbackFamilies && !t.fonts.fallbackFamilies->isEmpty(), qPrintable(t.id));
        for (const TemplateColors* palette : palettesOf(t))
            for (const QString& colour : colourStrings(*palette))
                QVERIFY2(form.match(colour).hasMatch(), qPrintable(t.id + u": "_s + colour));
    }
}

void TestEditorTemplate::lineSpacingMatchesLineHeightExceptDiary()
{
    for (const EditorTemplate& t : EditorTemplate::all()) {
        if (t.id == u"diary"_s) {
            QCOMPARE(t.fonts.lineSpacing, 1.6);
            QCOMPARE(t.spacing.lineHeight, 1.7);
        } else {
            QVERIFY2(t.fonts.lineSpacing == t.spacing.lineHeight, qPrintable(t.id));
        }
    }
}

void TestEditorTemplate::previewText()
{
    const QString& text = EditorTemplate::previewText();
    QVERIFY(!text.endsWith(u'\n'));
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.size(), 19);
    QCOMPARE(lines.first(), u"# Welcome to Quillmere"_s);
    QCOMPARE(lines.at(12), u"Use `print(\"hello\")` for output."_s);
    QCOMPARE(lines.at(14), u"> \"Writing is thinking on paper\""_s);
    QCOMPARE(lines.last(), u"Enjoy writing!"_s);
    for (int blank : {1, 3, 5, 9, 11, 13, 15, 17})
        QVERIFY2(lines.at(blank).isEmpty(), qPrintable(QString::number(blank + 1)));
}

void TestEditorTemplate::equalityIsFieldByField()
{
    EditorTemplate t = EditorTemplate::book();
    QVERIFY(t == EditorTemplate::book());

    EditorTemplate other = t;
    other.spacing.rightMargin += 1;
    QVERIFY(!(other == t));

    other = t;
    other.colors.codeNumber.reset();
    QVERIFY(!(other == t));

    other = t;
    other.darkColors.reset();
    QVERIFY(!(other == t));

    // Canonically equivalent texts are equal.
    other = t;
    t.name = u"Caf\u00E9"_s;
    other.name = u"Cafe\u0301"_s;
    QVERIFY(other == t);
}

void TestEditorTemplate::luminance_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("expected");

    QTest::newRow("white") << QColor(255, 255, 255) << 1.0;
    QTest::newRow("black") << QColor(0, 0, 0) << 0.0;
    QTest::newRow("alpha ignored") << QColor(255, 255, 255, 0) << 1.0;
    QTest::newRow("pure green") << QColor(0, 255, 0) << 0.7152;
    QTest::newRow("linear segment at 10/255") << QColor(10, 10, 10) << (10.0 / 255.0) / 12.92;
    QTest::newRow("curve above the threshold")
        << QColor(128, 128, 128) << std::pow((128.0 / 255.0 + 0.055) / 1.055, 2.4);
    QTest::newRow("other colour models convert") << QColor::fromHsv(0, 0, 255) << 1.0;
    QTest::newRow("invalid colour") << QColor() << 0.5;
}

void TestEditorTemplate::luminance()
{
    QFETCH(QColor, color);
    QFETCH(double, expected);
    QVERIFY2(std::abs(TemplateColors::relativeLuminance(color) - expected) < 1e-6,
             qPrintable(QString::number(TemplateColors::relativeLuminance(color))));
}

void TestEditorTemplate::toolbarTextColour_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("background");
    QTest::addColumn<bool>("keepsText");

    QTest::newRow("dark on white") << u"#1D1D1F"_s << u"#FFFFFF"_s << true;
    QTest::newRow("grey on grey") << u"#777"_s << u"#888"_s << false;
    QTest::newRow("light on dark") << u"#D4D4D4"_s << u"#1E1E1E"_s << true;
    QTest::newRow("same colour") << u"#0055AA"_s << u"#0055AA"_s << false;
}

void TestEditorTemplate::toolbarTextColour()
{
    QFETCH(QString, text);
    QFETCH(QString, background);
    QFETCH(bool, keepsText);

    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    const QColor primary(0x12, 0x34, 0x56);
    palette.setColor(QPalette::WindowText, primary);
    QGuiApplication::setPalette(palette);

    TemplateColors colors = EditorTemplate::neutral().colors;
    colors.text = text;
    colors.background = background;
    const QColor result = colors.adaptiveToolbarTextColor();
    QGuiApplication::setPalette(saved);

    QCOMPARE(result, keepsText ? colorFromHex(text) : primary);
}

void TestEditorTemplate::jsonRoundTrip_data()
{
    QTest::addColumn<QString>("id");
    for (const QString& id : builtInIds())
        QTest::newRow(qPrintable(id)) << id;
}

void TestEditorTemplate::jsonRoundTrip()
{
    QFETCH(QString, id);
    const EditorTemplate& t = EditorTemplate::byId(id);
    const auto bytes = t.toJson().toJson();
    QVERIFY(bytes);
    const auto parsed = Json::parse(*bytes);
    QVERIFY(parsed);
    const auto decoded = EditorTemplate::fromJson(*parsed);
    QVERIFY2(decoded, qPrintable(decoded ? QString() : decoded.error().message));
    QVERIFY(*decoded == t);
    QCOMPARE(decoded->toJson().toJson(), bytes);
}

void TestEditorTemplate::jsonKeyOrder()
{
    QCOMPARE(EditorTemplate::coder().toJson().keys(),
             (QStringList{u"id"_s, u"name"_s, u"description"_s, u"colors"_s, u"fonts"_s, u"spacing"_s}));
    QCOMPARE(
        EditorTemplate::neutral().toJson().keys(),
        (QStringList{u"id"_s, u"name"_s, u"description"_s, u"colors"_s, u"darkColors"_s, u"fonts"_s, u"spacing"_s}));
    QCOMPARE(EditorTemplate::neutral().colors.toJson().keys(),
             (QStringList{u"background"_s, u"text"_s, u"accent"_s, u"heading1"_s, u"heading2"_s, u"heading3"_s,
                          u"heading4"_s, u"code"_s, u"codeBackground"_s, u"link"_s, u"comment"_s, u"blockquote"_s,
                          u"blockquoteBorder"_s, u"selection"_s, u"cursor"_s, u"codeKeyword"_s, u"codeString"_s,
                          u"codeNumber"_s, u"codeFunction"_s}));
    QCOMPARE(EditorTemplate::neutral().fonts.toJson().keys(),
             (QStringList{u"editorFont"_s, u"editorFontSize"_s, u"headingFont"_s, u"codeFont"_s, u"lineSpacing"_s,
                          u"paragraphSpacing"_s, u"fallbackFamilies"_s}));
    QCOMPARE(EditorTemplate::neutral().spacing.toJson().keys(),
             (QStringList{u"topMargin"_s, u"bottomMargin"_s, u"leftMargin"_s, u"rightMargin"_s, u"lineHeight"_s}));
}

// A theme's JSON with one required key (a dotted path into nested records) removed,
// set to null or given the wrong type fails as a whole.
void TestEditorTemplate::jsonRequiredKeys_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonValue>("replacement"); // undefined: the key is removed

    const QJsonValue removed(QJsonValue::Undefined);
    for (const QString& path : {u"id"_s, u"name"_s, u"description"_s, u"colors"_s, u"fonts"_s, u"spacing"_s,
                                u"colors.background"_s, u"colors.cursor"_s, u"darkColors.selection"_s,
                                u"fonts.editorFontSize"_s, u"fonts.paragraphSpacing"_s, u"spacing.lineHeight"_s})
        QTest::newRow(qPrintable(u"missing "_s + path)) << path << removed;
    QTest::newRow("null id") << u"id"_s << QJsonValue(QJsonValue::Null);
    QTest::newRow("number as text") << u"fonts.editorFontSize"_s << QJsonValue(u"14"_s);
    QTest::newRow("colour as number") << u"colors.text"_s << QJsonValue(0x1D1D1F);
    QTest::newRow("optional colour mistyped") << u"colors.codeKeyword"_s << QJsonValue(true);
    QTest::newRow("family list holds a number") << u"fonts.fallbackFamilies"_s << QJsonValue(QJsonArray{1});
    QTest::newRow("dark palette not an object") << u"darkColors"_s << QJsonValue(u"#000"_s);
    QTest::newRow("spacing as array") << u"spacing"_s << QJsonValue(QJsonArray{});
}

void TestEditorTemplate::jsonRequiredKeys()
{
    QFETCH(QString, path);
    QFETCH(QJsonValue, replacement);

    QJsonObject root = asObject(EditorTemplate::neutral().toJson());
    QVERIFY(EditorTemplate::fromJson(root));
    const QStringList parts = path.split(u'.');
    const auto edit = [&replacement](QJsonObject& object, const QString& key) {
        if (replacement.isUndefined())
            object.remove(key);
        else
            object.insert(key, replacement);
    };
    if (parts.size() == 1) {
        edit(root, parts.first());
    } else {
        QJsonObject inner = root.value(parts.first()).toObject();
        edit(inner, parts.last());
        root.insert(parts.first(), inner);
    }
    QVERIFY(!EditorTemplate::fromJson(root));
}

void TestEditorTemplate::jsonOptionalKeys()
{
    QJsonObject root = asObject(EditorTemplate::neutral().toJson());
    root.insert(u"darkColors"_s, QJsonValue(QJsonValue::Null));
    QJsonObject colors = root.value(u"colors"_s).toObject();
    colors.remove(u"codeKeyword"_s);
    colors.insert(u"codeNumber"_s, QJsonValue(QJsonValue::Null));
    colors.insert(u"unknownKey"_s, u"ignored"_s);
    root.insert(u"colors"_s, colors);

    const auto decoded = EditorTemplate::fromJson(root);
    QVERIFY(decoded);
    QVERIFY(!decoded->darkColors);
    QVERIFY(!decoded->colors.codeKeyword);
    QVERIFY(!decoded->colors.codeNumber);
    QCOMPARE(decoded->colors.codeString, EditorTemplate::neutral().colors.codeString);

    // Absent optional values are not written.
    QCOMPARE(decoded->toJson().keys().contains(u"darkColors"_s), false);
    const QStringList colorKeys = decoded->colors.toJson().keys();
    QVERIFY(!colorKeys.contains(u"codeKeyword"_s));
    QVERIFY(!colorKeys.contains(u"codeNumber"_s));
    QVERIFY(!colorKeys.contains(u"unknownKey"_s));
    QCOMPARE(colorKeys.size(), 17);
}

void TestEditorTemplate::fallbackFamiliesAbsentDiffersFromEmpty()
{
    TemplateFonts absent = EditorTemplate::coder().fonts;
    absent.fallbackFamilies.reset();
    TemplateFonts empty = absent;
    empty.fallbackFamilies = QStringList();
    QVERIFY(!(absent == empty));

    QCOMPARE(
        absent.toJson().toJson(),
        std::optional<QByteArray>(
            R"({"editorFont":"Menlo-Regular","editorFontSize":14,"headingFont":"Menlo-Bold","codeFont":"Menlo-Regular","lineSpacing":1.6,"paragraphSpacing":12})"));
    QVERIFY(empty.toJson().toJson()->endsWith(R"("fallbackFamilies":[]})"));

    for (const TemplateFonts& fonts : {absent, empty}) {
        const auto decoded = TemplateFonts::fromJson(asObject(fonts.toJson()));
        QVERIFY(decoded);
        QVERIFY(*decoded == fonts);
    }
}

QUILLMERE_TEST_MAIN(TestEditorTemplate)
} // namespace tst_editortemplate
#include "tst_editortemplate.moc"
