#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "settings/icontable.h"
#include "testregistry.h"

namespace tst_symbolicons {

// Every symbol name the program draws must be in the icon table, or it is drawn as
// the neutral circle. The names are found in the sources: string literals shaped like
// symbol names ("doc.text.magnifyingglass") in a statement that hands them to an icon
// lookup (a call or variable that names a symbol, an icon or an image) or in a function
// that gives a symbol. Texts that are localisation keys are left out. The marker kinds'
// symbols, held in a table, are checked by the marker kind tests.
class TestSymbolIcons : public QObject {
    Q_OBJECT
private slots:
    void everyDrawnSymbolIsInTheIconTable();
    void everyTableSymbolCanBeDrawn();
    void bundledDrawingStandsInForAMissingThemeIcon();
};

namespace {

QSet<QString> localisationKeys()
{
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/resources/l10n/en.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

// Symbol name -> the first source file that draws it.
QMap<QString, QString> drawnSymbols()
{
    static const QRegularExpression comment(QStringLiteral("//[^\\n]*"));
    static const QRegularExpression preprocessor(QStringLiteral("^\\s*#[^\\n]*"),
                                                 QRegularExpression::MultilineOption);
    static const QRegularExpression literal(QStringLiteral("\"([a-z][a-z0-9]*(?:\\.[a-z0-9]+)*)\""));
    static const QRegularExpression iconContext(
        QStringLiteral("symbol|Symbol|icon|Icon|[iI]mageName|headerRow|iconButton|ExportButton|buildStatus|\\bbutton\\("));
    static const QRegularExpression symbolFunction(QStringLiteral("[sS]ymbol\\w*\\s*\\("));
    static const QRegularExpression objectName(
        QStringLiteral("(?:setObjectName|findChild<[^>]*>)\\(\\s*(?:QStringLiteral\\(|u)?\"[^\"]*\""));
    const QSet<QString> keys = localisationKeys();

    QMap<QString, QString> found;
    QDirIterator files(QStringLiteral(QUILLMERE_SOURCE_DIR "/src"), {u"*.cpp"_qs, u"*.h"_qs}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFileInfo(path).fileName().startsWith(u"icontable."))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        text.remove(comment);
        text.remove(preprocessor);
        // Statements end at ';', '{' and '}'; the headers of the open blocks are kept so
        // that a function giving a symbol lends its context to its returns.
        QStringList headers;
        QString statement;
        for (const QChar c : std::as_const(text)) {
            if (c != u';' && c != u'{' && c != u'}') {
                statement += c;
                continue;
            }
            statement.remove(objectName);
            bool inSymbolFunction = false;
            for (qsizetype i = qMax<qsizetype>(0, headers.size() - 2); i < headers.size(); ++i)
                inSymbolFunction = inSymbolFunction || headers.at(i).contains(symbolFunction);
            if (inSymbolFunction || statement.contains(iconContext)) {
                for (auto match = literal.globalMatch(statement); match.hasNext();) {
                    const QString name = match.next().captured(1);
                    if (!keys.contains(name) && !found.contains(name))
                        found.insert(name, QDir(QStringLiteral(QUILLMERE_SOURCE_DIR)).relativeFilePath(path));
                }
            }
            if (c == u'{')
                headers << statement;
            else if (c == u'}' && !headers.isEmpty())
                headers.removeLast();
            statement.clear();
        }
    }
    return found;
}

} // namespace

void TestSymbolIcons::everyDrawnSymbolIsInTheIconTable()
{
    const QMap<QString, QString> drawn = drawnSymbols();
    // The scan itself still finds symbols of the toolbar, the find bar, the inspector
    // and the updater.
    for (const QString& known :
         {u"gear"_qs, u"chevron.up"_qs, u"wand.and.stars"_qs, u"shield.checkerboard"_qs, u"bolt.circle"_qs})
        QVERIFY2(drawn.contains(known), qPrintable(known));

    const QStringList table = IconTable::symbols();
    QStringList missing;
    for (auto it = drawn.cbegin(); it != drawn.cend(); ++it)
        if (!table.contains(it.key()))
            missing << it.key() + u" ("_qs + it.value() + u')';
    QVERIFY2(missing.isEmpty(), qPrintable(u"not in the icon table: "_qs + missing.join(u", ")));
}

void TestSymbolIcons::everyTableSymbolCanBeDrawn()
{
    // On the desktop the program was made for (Adwaita's names), every symbol has an
    // icon of the theme or a drawing of its own.
    if (!QDir(u"/usr/share/icons/Adwaita"_qs).exists())
        QSKIP("the Adwaita icon theme is not installed");
    QIcon::setThemeSearchPaths({u"/usr/share/icons"_qs});
    QIcon::setThemeName(u"Adwaita"_qs);
    QStringList undrawable;
    for (const QString& symbol : IconTable::symbols()) {
        const QString name = IconTable::freedesktopName(symbol).value_or(QString());
        if (!QIcon::hasThemeIcon(name) && IconTable::bundledPath(symbol).isEmpty())
            undrawable << symbol + u" ("_qs + name + u')';
    }
    QVERIFY2(undrawable.isEmpty(), qPrintable(u"neither in the theme nor bundled: "_qs + undrawable.join(u", ")));
}

void TestSymbolIcons::bundledDrawingStandsInForAMissingThemeIcon()
{
    QIcon::setThemeName(u"quillmere-test-no-such-theme"_qs);
    QIcon::setFallbackThemeName(u"quillmere-test-no-such-theme"_qs);
    const QImage circle = IconTable::icon(u"no.such.symbol"_qs).pixmap(16, 16).toImage();
    QVERIFY(!circle.isNull());
    for (const QString& symbol :
         {u"trash"_qs, u"doc.text.magnifyingglass"_qs, u"arrow.right.circle"_qs, u"wand.and.stars"_qs}) {
        QVERIFY2(!IconTable::bundledPath(symbol).isEmpty(), qPrintable(symbol));
        const QImage drawn = IconTable::icon(symbol).pixmap(16, 16).toImage();
        QVERIFY2(!drawn.isNull(), qPrintable(symbol));
        QVERIFY2(drawn != circle, qPrintable(symbol));
    }
}

QUILLMERE_TEST_MAIN(TestSymbolIcons)
} // namespace tst_symbolicons
#include "tst_symbolicons.moc"
