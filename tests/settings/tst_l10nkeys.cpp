#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

#include "foundation/printfformat.h"
#include "settings/applanguage.h"
#include "testenvironment.h"

// Every key the code names is in every string table, the tables agree on their keys,
// and every translation takes the same arguments as the English text.
class TestL10nKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tablesAreWellFormed();
    void tablesHaveTheSameKeys();
    void translationsTakeTheEnglishArguments();
    void keysUsedInCodeExist();

private:
    QMap<QString, QJsonObject> m_tables; // language code -> table
};

namespace {

QStringList languageCodes()
{
    QStringList codes;
    for (const AppLanguage language : allCases<AppLanguage>())
        if (const auto code = AppLanguages::bundleCode(language))
            codes << *code;
    return codes;
}

// String literals in the code that name table keys: a whole literal ("...", u"...",
// QStringLiteral("...")) made of a known first part and dotted words. Literals that
// end in "." are prefixes a key is built from, and file names are not keys.
QSet<QString> keysInCode(const QString& root)
{
    static const QRegularExpression literal(
        QStringLiteral("\"((?:language|views|services|workspace|vault|app|formatters|editor|panels|settings|marker|"
                       "workflow|window|general)\\.[A-Za-z0-9_.]+)\""));
    static const QRegularExpression fileName(
        QStringLiteral("\\.(json|md|txt|css|js|html|png|svg|conf|ini|plist|lproj|bundle|docx|xlsx|pdf)$"));
    QSet<QString> keys{QStringLiteral("Quillmere")};
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch& m : literal.globalMatch(text)) {
            const QString key = m.captured(1);
            if (!key.endsWith(u'.') && !fileName.match(key).hasMatch())
                keys.insert(key);
        }
    }
    return keys;
}

} // namespace

void TestL10nKeys::initTestCase()
{
    TestEnvironment::isolate();
    for (const QString& code : languageCodes()) {
        QFile file(QStringLiteral(":/l10n/%1.json").arg(code));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError && document.isObject(),
                 qPrintable(code + u": "_qs + error.errorString()));
        m_tables.insert(code, document.object());
    }
    QVERIFY(m_tables.contains(u"en"_qs));
}

void TestL10nKeys::tablesAreWellFormed()
{
    for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
        for (auto it = table->begin(); it != table->end(); ++it) {
            const QString where = table.key() + u": "_qs + it.key();
            QVERIFY2(it.value().isString(), qPrintable(where + u" is not a text"_qs));
            QVERIFY2(!it.value().toString().isEmpty(), qPrintable(where + u" is empty"_qs));
        }
    }
}

void TestL10nKeys::tablesHaveTheSameKeys()
{
    const QStringList english = m_tables.value(u"en"_qs).keys();
    const QSet<QString> englishSet(english.cbegin(), english.cend());
    for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
        const QStringList keys = table->keys();
        const QSet<QString> set(keys.cbegin(), keys.cend());
        QStringList missing = QSet<QString>(englishSet).subtract(set).values();
        QStringList extra = QSet<QString>(set).subtract(englishSet).values();
        missing.sort();
        extra.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(table.key() + u" lacks "_qs + missing.join(u", ")));
        QVERIFY2(extra.isEmpty(), qPrintable(table.key() + u" has keys English lacks: "_qs + extra.join(u", ")));
    }
}

void TestL10nKeys::translationsTakeTheEnglishArguments()
{
    const QJsonObject english = m_tables.value(u"en"_qs);
    for (auto it = english.begin(); it != english.end(); ++it) {
        const auto expected = PrintfFormat::conversions(it.value().toString());
        QVERIFY2(expected.has_value(), qPrintable(u"en: malformed format in "_qs + it.key()));
        for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
            if (!table->contains(it.key()))
                continue; // reported by tablesHaveTheSameKeys
            const auto actual = PrintfFormat::conversions(table->value(it.key()).toString());
            QVERIFY2(actual == expected,
                     qPrintable(table.key() + u": arguments of "_qs + it.key() + u" differ from English"_qs));
        }
    }
}

void TestL10nKeys::keysUsedInCodeExist()
{
    const QSet<QString> keys = keysInCode(QStringLiteral(QUILLMERE_SOURCE_DIR "/src"));
    QVERIFY(keys.size() > 1);
    QStringList missing;
    for (const QString& key : keys)
        for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table)
            if (!table->contains(key))
                missing << table.key() + u": "_qs + key;
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(u"keys used in the code but missing: "_qs + missing.join(u", ")));
}

QTEST_GUILESS_MAIN(TestL10nKeys)
#include "tst_l10nkeys.moc"
