#include <QTest>

#include <QDirIterator>
#include <QRegularExpression>

#include "foundation/printfformat.h"
#include "settings/applanguage.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_l10nkeys {

// Every key the code names is in every string table, the tables agree on their keys,
// and every translation takes the same arguments as the English text. No interface text
// goes around the tables: a literal handed straight to a view, an alert or a failure
// message, or a message prefix kept in a literal, would read in English in every
// language (as "Failed to rename note: " and the status bar's "Repos " did, which named
// no key, so the key checks could not see them). A translation that reads as the English
// text is a word the language borrows, or a name, each listed here.
using namespace Qt::StringLiterals;

class TestL10nKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void tablesAreWellFormed();
    void tablesHaveTheSameKeys();
    void translationsTakeTheEnglishArguments();
    void keysUsedInCodeExist();
    void literalTextsLookedUpExist();
    void interfaceTextsGoThroughTheTables();
    void translationsDifferFromEnglish();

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
    static const QRegularExpression literal(QStringLiteral(
        "\"((?:language|views|services|workspace|vault|app|automation|formatters|editor|panels|settings|marker|"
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

struct SourceFile {
    QString path; // relative to src/
    QString text;
};

QList<SourceFile> sources(const QString& root)
{
    QList<SourceFile> files;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.append({QDir(root).relativeFilePath(file.fileName()), QString::fromUtf8(file.readAll())});
    }
    return files;
}

int lineOf(const QString& text, qsizetype offset)
{
    return int(QStringView(text).first(offset).count(u'\n')) + 1;
}

// The whole line around offset.
QStringView lineAround(const QString& text, qsizetype offset)
{
    const qsizetype start = text.lastIndexOf(u'\n', offset) + 1;
    qsizetype end = text.indexOf(u'\n', offset);
    if (end < 0)
        end = text.size();
    return QStringView(text).sliced(start, end - start);
}

// A C++ string literal's text: QStringLiteral("..."), u"..."_s, u"..."_qs or "...".
const QString literalPattern = QStringLiteral(
    "(?:QStringLiteral\\(\\s*|QString\\(\\s*|\\bu)?\"((?:[^\"\\\\\\n]|\\\\.)*)\"(?:_qs|_s)?");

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

void TestL10nKeys::literalTextsLookedUpExist()
{
    // Every literal the lookup is handed is a key of every table, dotted or not ("%lld
    // Treffer"): one missing is shown as written, untranslated. Left out: prefixes a key
    // is built from ("language."), keys made with an argument ("...%1...") and formats
    // without a word ("%lld / %lld").
    static const QRegularExpression lookedUp(u"L10n::f\\(\\s*"_s + literalPattern);
    static const QRegularExpression word(u"\\p{L}{2}"_s);
    QStringList missing;
    for (const SourceFile& file : sources(QStringLiteral(QUILLMERE_SOURCE_DIR "/src"))) {
        for (const QRegularExpressionMatch& m : lookedUp.globalMatch(file.text)) {
            const QString key = m.captured(1);
            static const QRegularExpression conversion(u"%\\d*\\$?[hlqztj]*[@a-zA-Z]"_s);
            const QString words = QString(key).remove(conversion);
            if (key.endsWith(u'.') || key.contains(u"%1") || !word.match(words).hasMatch() || key.contains(u'\\'))
                continue;
            for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table)
                if (!table->contains(key))
                    missing << u"%1:%2 %3: %4"_s.arg(file.path).arg(lineOf(file.text, m.capturedStart())).arg(
                        table.key(), key);
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"texts looked up but in no table:\n"_s + missing.join(u'\n')));
}

void TestL10nKeys::interfaceTextsGoThroughTheTables()
{
    // A literal with a word in it, handed straight to what the user reads.
    static const QRegularExpression handed(
        u"\\b(setText|setLabel|setToolTip|setWindowTitle|setPlaceholderText|setStatusTip|setWhatsThis|"
        "setAccessibleName|setInformativeText|addAction|errorAlertRequested|showErrorAlert|showError|"
        "setErrorMessage|emit failed|new QLabel|new QPushButton|new QAction|new QToolButton|new QCheckBox|"
        "new QRadioButton|new QGroupBox|QMessageBox::\\w+)\\s*\\(\\s*"_s
        + literalPattern);
    // Qt's own lookup, which holds none of the program's texts: the text shows as written.
    // Qt's texts asked for in Qt's own contexts ("QFileDialog") are Qt's to translate.
    static const QRegularExpression qtLookup(
        u"\\b(?:(?:QCoreApplication|QApplication|QObject)::)?(?:translate|tr)\\(\\s*(?:\"([^\"]*)\"\\s*,\\s*)?"_s
        + literalPattern);
    static const QRegularExpression qtContext(u"^Q[A-Z]"_s);
    // A stored raw value ("Concise", "External Git") handed to a view as its title.
    static const QRegularExpression rawTitle(
        u"\\b(?:(?:setText|setTitle|addItem|new QLabel|new QPushButton)\\(|append\\(\\s*\\{)\\s*rawValue\\("_s);
    // A message's fixed beginning: words, then a colon and a blank ("Failed to rename
    // note: "), to be followed by the reason.
    static const QRegularExpression prefix(literalPattern);
    static const QRegularExpression prefixText(u"^\\p{Lu}\\S*( \\S+)+: $"_s);
    // A label's fixed first word joined to a value (QStringLiteral("Version ") + number);
    // byte strings ("Bearer " + token) are protocol, not text.
    static const QRegularExpression joined(
        u"(?:QStringLiteral\\(\\s*|\\bu)\"(\\p{Lu}\\p{Ll}+ )\"(?:\\)|_qs|_s)\\s*\\+"_s);
    static const QRegularExpression word(u"\\p{L}{2}"_s);
    // The libraries whose texts are all keys of the tables. The network layer words no
    // failure itself: the layer that shows one does.
    static const QStringList keyedLibraries{
        u"app/"_s,      u"automation/"_s,  u"cloud/"_s,     u"editor/"_s,  u"http/"_s,   u"panels/"_s,
        u"platform/"_s, u"preferences/"_s, u"repositories/"_s, u"templates/"_s, u"updater/"_s, u"vault/"_s,
        u"window/"_s,   u"workspace/"_s};
    // Names, shown as they are in every language.
    static const QSet<QString> names{u"Quillmere"_s};
    QStringList found;
    for (const SourceFile& file : sources(QStringLiteral(QUILLMERE_SOURCE_DIR "/src"))) {
        const auto report = [&](qsizetype at, const QString& text) {
            found << u"%1:%2: \"%3\""_s.arg(file.path).arg(lineOf(file.text, at)).arg(text);
        };
        for (const QRegularExpressionMatch& m : handed.globalMatch(file.text)) {
            const QString text = m.captured(2);
            if (word.match(text).hasMatch() && !names.contains(text))
                report(m.capturedStart(), text);
        }
        for (const QRegularExpressionMatch& m : qtLookup.globalMatch(file.text))
            if (word.match(m.captured(2)).hasMatch() && !qtContext.match(m.captured(1)).hasMatch())
                report(m.capturedStart(), m.captured(2));
        for (const QRegularExpressionMatch& m : rawTitle.globalMatch(file.text))
            report(m.capturedStart(), lineAround(file.text, m.capturedStart()).trimmed().toString());
        if (!std::any_of(keyedLibraries.cbegin(), keyedLibraries.cend(),
                         [&](const QString& library) { return file.path.startsWith(library); }))
            continue;
        for (const QRegularExpressionMatch& m : prefix.globalMatch(file.text)) {
            const QStringView line = lineAround(file.text, m.capturedStart()).trimmed();
            // Log lines and comments are not read by the user.
            if (line.startsWith(u"//") || line.contains(u"<<"))
                continue;
            if (prefixText.match(m.captured(1)).hasMatch())
                report(m.capturedStart(), m.captured(1));
        }
        for (const QRegularExpressionMatch& m : joined.globalMatch(file.text)) {
            const QStringView line = lineAround(file.text, m.capturedStart()).trimmed();
            if (!line.startsWith(u"//") && !line.contains(u"<<"))
                report(m.capturedStart(), m.captured(1));
        }
    }
    found.sort();
    QVERIFY2(found.isEmpty(), qPrintable(u"interface texts that no table translates:\n"_s + found.join(u'\n')));
}

void TestL10nKeys::translationsDifferFromEnglish()
{
    // Keys every language shows as English does: names, and formats without a word.
    static const QSet<QString> everywhere{
        u"%lld"_s,           u"Quillmere"_s,        u"language.de"_s,
        u"language.en"_s,    u"language.es"_s,      u"language.fr"_s,
        u"language.it"_s,    u"language.ru"_s,      u"sidebar.tessaramind.title"_s,
        u"views.inspector.id"_s, u"window.save_panel_markdown"_s,
        u"services.repository.provider.bitbucket.short_description"_s,
        u"views.templategallerysheet.origin_tessaramind"_s, u"views.templategallerysheet.section_tessaramind"_s};
    // Words a language borrows from English, as its speakers write them.
    static const QHash<QString, QSet<QString>> borrowed{
        {u"de"_s,
         {u"Admin"_s,
          u"Agent"_s,
          u"app.about.build"_s,
          u"app.about.version"_s,
          u"Commit"_s,
          u"OK"_s,
          u"Pull"_s,
          u"Push"_s,
          u"app.scrivletapp.format"_s,
          u"app.scrivletapp.format_code"_s,
          u"app.scrivletapp.format_link"_s,
          u"app.scrivletapp.repository"_s,
          u"autocomplete.category.code"_s,
          u"autocomplete.category.text"_s,
          u"automation.action.batch-pdf.param.targetFolder.placeholder"_s,
          u"automation.action.meeting-note.param.title.placeholder"_s,
          u"automation.export_progress.title"_s,
          u"automation.section.skills"_s,
          u"automation.skill_browser.ok"_s,
          u"automation.skill_browser.title"_s,
          u"automation.skill_type.prompt"_s,
          u"automation.skill_browser.version_format"_s,
          u"general.ok"_s,
          u"marker.beat"_s,
          u"marker.host"_s,
          u"marker.kpi"_s,
          u"marker.vlan"_s,
          u"sidebar.tessaramind.workspace_active"_s,
          u"statusbar.repos"_s,
          u"templates.badge_premium"_s,
          u"views.preferencesview.editor"_s,
          u"views.preferencesview.themes"_s,
          u"views.preferencesview.updates"_s,
          u"views.preferencesview.vault"_s,
          u"views.syncconflictsheet.server"_s,
          u"views.tokentopup.gauge_label"_s,
          u"window.sheet.skill_browser"_s,
          u"workflow.network.hosts"_s,
          u"workflow.tier.name"_s,
          u"workspace.sidebar.title"_s,
          u"Token ••••%@"_s}},
        {u"fr"_s,
         {u"Admin"_s,
          u"Agent"_s,
          u"Aktionen"_s,
          u"Commit"_s,
          u"OK"_s,
          u"Pull"_s,
          u"Push"_s,
          u"Sections"_s,
          u"app.about.version"_s,
          u"app.scrivletapp.format"_s,
          u"app.scrivletapp.format_code"_s,
          u"autocomplete.category.code"_s,
          u"automation.action.batch-pdf.param.sourceFolder.placeholder"_s,
          u"automation.action.current-pdf.param.targetPath.placeholder"_s,
          u"automation.skill_browser.ok"_s,
          u"automation.skill_type.prompt"_s,
          u"automation.skill_browser.version_format"_s,
          u"general.ok"_s,
          u"marker.clause"_s,
          u"marker.note"_s,
          u"marker.party"_s,
          u"marker.transition"_s,
          u"templates.badge_premium"_s,
          u"views.preferencesview.default_license"_s,
          u"views.preferencesview.options"_s,
          u"views.preferencesview.updates.interval_hours"_s, // "24 h" is how French writes it
          u"views.templategallerysheet.origin"_s,
          u"window.open_panel_documents"_s,
          u"workspace.mirror_picker.docs_count"_s}},
        {u"es"_s,
         {u"Commit"_s, u"Pull"_s, u"Push"_s, u"app.menu.zoom"_s, u"automation.skill_type.prompt"_s, u"marker.host"_s, u"statusbar.repos"_s, u"templates.badge_premium"_s,
          u"views.preferencesview.editor"_s, u"views.preferencesview.general"_s, u"views.topup.package.title"_s,
          u"views.preferencesview.updates.interval_hours"_s, // "24 h", as Spanish writes it
          u"views.tokentopup.gauge_label"_s, u"workflow.network.hosts"_s, u"Token ••••%@"_s}},
        {u"ru"_s, {u"automation.skill_browser.ok"_s, u"general.ok"_s}},
        {u"it"_s,
         {u"Commit"_s, u"OK"_s, u"Provider"_s, u"Pull"_s, u"Push"_s, u"app.about.build"_s, u"app.menu.file"_s,
          u"automation.skill_type.prompt"_s,
          u"app.scrivletapp.format_link"_s, u"app.scrivletapp.repository"_s, u"automation.skill_browser.ok"_s,
          u"general.ok"_s, u"sidebar.tessaramind.account"_s, u"templates.badge_premium"_s,
          u"views.preferencesview.editor"_s, u"views.preferencesview.vault"_s, u"views.syncconflictsheet.server"_s,
          u"views.preferencesview.updates.interval_hours"_s, // "24 h", as Italian writes it
          u"window.file_panel.file_kind"_s, u"workspace.sidebar.title"_s, u"Token ••••%@"_s}},
    };
    const QJsonObject english = m_tables.value(u"en"_qs);
    QStringList untranslated;
    for (auto table = m_tables.cbegin(); table != m_tables.cend(); ++table) {
        if (table.key() == u"en")
            continue;
        const QSet<QString> allowed = borrowed.value(table.key());
        for (auto it = english.begin(); it != english.end(); ++it)
            if (table->value(it.key()).toString() == it.value().toString() && !everywhere.contains(it.key()) && !allowed.contains(it.key()))
                untranslated << table.key() + u": "_qs + it.key();
    }
    untranslated.sort();
    QVERIFY2(untranslated.isEmpty(),
             qPrintable(u"texts that read as the English one:\n"_s + untranslated.join(u'\n')));
}

QUILLMERE_TEST_GUILESS_MAIN(TestL10nKeys)
} // namespace tst_l10nkeys
#include "tst_l10nkeys.moc"
