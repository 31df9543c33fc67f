/*
 * Checks the scripting interface's commands from the caller's side and then looks at the model,
 * the saved files or the kept failure to see that the answer was true. The tests use two ways to
 * call: call() gives the reply as printed text, such as ('pong',), and script() is used where the
 * exact bytes of a text matter. Most text commands act on the document in front, so a test first
 * shows, loads or creates one. The last test takes the model away and expects plain answers
 * instead of errors.
 */
#include "scriptingbusfixture.h"
#include "testregistry.h"

namespace tst_scriptingbuscommands {

using namespace scriptingbusfixture;

// The interface's commands as other programs call them over the bus: its description,
// notes, the text of the document in front (its mark and line breaks kept as the editor
// keeps them), documents and themes, and the calls without a window.
class TestScriptingBusCommands : public ScriptingBusTest {
    Q_OBJECT
private slots:
    // The base class name is needed in these three slots: an unqualified call would find the slot
    // itself and recurse without end.
    void initTestCase() { ScriptingBusTest::initTestCase(); }
    void init() { ScriptingBusTest::init(); }
    void cleanupTestCase() { ScriptingBusTest::cleanupTestCase(); }

    void ping() { QCOMPARE(call("Ping").out, QStringLiteral("('pong',)")); }

    // Compares the description the running service gives of itself with the XML file in the source
    // tree, so a method added or changed in one place alone fails here.
    void introspectionMatchesShippedDescription()
    {
        // Turns a description into one line for each method, with the types of its arguments: a
        // method that takes nothing and answers an int64 becomes "ReadWordCount: out=x". Argument
        // names are left out, so they may differ between the two descriptions.
        auto methods = [](const QString& xml) {
            QStringList found;
            QXmlStreamReader reader(xml);
            // Methods count while the reader is inside the scripting interface. A live object also
            // describes standard interfaces such as the introspection one, whose methods would
            // otherwise end up in the list.
            bool inInterface = false;
            QString current;
            while (!reader.atEnd()) {
                reader.readNext();
                if (reader.isStartElement() && reader.name() == u"interface")
                    inInterface = reader.attributes().value("name") == ScriptingBusService::interfaceName;
                else if (reader.isEndElement() && reader.name() == u"interface")
                    inInterface = false;
                else if (inInterface && reader.isStartElement() && reader.name() == u"method")
                    current = reader.attributes().value("name").toString() + ": ";
                else if (inInterface && reader.isStartElement() && reader.name() == u"arg")
                    current += reader.attributes().value("direction").toString() + '='
                        + reader.attributes().value("type").toString() + ' ';
                else if (inInterface && reader.isEndElement() && reader.name() == u"method") {
                    // Arguments by direction, in their order within it.
                    QStringList parts = current.trimmed().split(' ');
                    // Sorting starts after the method's name, which is the first part. For a
                    // method without arguments that range is empty. The sort has to be stable,
                    // since the order of the arguments within one direction is part of the
                    // signature.
                    std::stable_sort(parts.begin() + 1, parts.end(), [](const QString& a, const QString& b) {
                        return a.section('=', 0, 0) < b.section('=', 0, 0);
                    });
                    found.append(parts.join(' '));
                }
            }
            // The order in which the methods are described does not matter, so both lists are
            // sorted before they are compared.
            found.sort();
            return found;
        };
        // The unique bus name is asked for, so the answer comes from this process and not from
        // another one that may own a well-known name.
        const Reply live =
            gdbus({"introspect", "--session", "--xml", "--dest", QDBusConnection::sessionBus().baseService(),
                   "--object-path", ScriptingBusService::objectPath});
        QCOMPARE(live.exitCode, 0);
        const QString shipped = QString::fromUtf8(
            readAll(QStringLiteral(QUILLMERE_SOURCE_DIR) + "/resources/dbus/com.tessaramind.Quillmere.Scripting.xml"));
        const QStringList expected = methods(shipped);
        // Checked first, because two empty lists would compare equal if the parsing found nothing.
        QCOMPARE(expected.size(), ScriptingBusService::commandCount);
        QCOMPARE(methods(live.out), expected);
    }

    void makeNote()
    {
        QCOMPARE(call("MakeNote", {m_vault, "Idea", "# Idea"}).out, "('" + m_vault + "/Idea.md',)");
        QCOMPARE(readAll(m_vault + "/Idea.md"), QByteArray("# Idea"));
        // A title that would lead out of the folder gives an empty path and writes no file. An
        // empty title falls back to untitled, while an empty folder is refused.
        QCOMPARE(call("MakeNote", {m_vault, "../x", "escape"}).out, QStringLiteral("('',)"));
        QVERIFY(!QFileInfo::exists(m_root.filePath("x.md")));
        QCOMPARE(call("MakeNote", {m_vault, "", ""}).out, "('" + m_vault + "/untitled.md',)");
        QCOMPARE(call("MakeNote", {"", "A", ""}).out, QStringLiteral("('',)"));
    }

    void readAndWriteContent()
    {
        showText("Hello world");
        QCOMPARE(call("ReadContent").out, QStringLiteral("('Hello world',)"));
        QCOMPARE(call("ReadWordCount").out, QStringLiteral("(int64 2,)"));
        QCOMPARE(call("WriteContent", {"Replaced text"}).out, QStringLiteral("(true,)"));
        QCOMPARE(m_model->document()->content(), QStringLiteral("Replaced text"));
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));

        WorkspaceTab tab = *m_model->activeTab();
        // The range covers the 8 letters of "Replaced", so " text" is left and the result is "New
        // text". The changed tab has to be handed back with setActiveTab before the command is
        // called.
        tab.setSelectedRange(TextRange{0, 8});
        m_model->setActiveTab(tab);
        QCOMPARE(call("ReplaceSelection", {"New"}).out, QStringLiteral("(true,)"));
        QCOMPARE(m_model->document()->content(), QStringLiteral("New text"));
    }

    // A script reads a note and writes it back, whole or in part, as the same change in
    // the editor would: the note's byte order mark stays first, line breaks of the text
    // left as it was keep their kinds, and those the script puts in take the note's most
    // common one. The saved bytes are compared with the file's own, changed by hand.
    void scriptTextKeepsMarkAndLineBreaks_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("lineBreak"); // the note's most common
        QTest::addColumn<QString>("operation");
        const QByteArray mark = "\xEF\xBB\xBF";
        // The stated line break follows from counting: "mixed, mostly CR LF" has three CR LF, one
        // LF and one CR, and "mixed, mostly LF" has two LF, one CR LF and one CR. A note that is
        // edited needs its count checked again.
        const QList<std::tuple<const char*, QByteArray, QByteArray>> notes = {
            {"mark and LF", mark + "# Title\nfirst line\nsecond line\nthird line\n", "\n"},
            {"CR LF", "# Title\r\nfirst line\r\nsecond line\r\nthird line\r\n", "\r\n"},
            {"CR LF and mark", mark + "# Title\r\nfirst line\r\nsecond line\r\nthird line\r\n", "\r\n"},
            {"mixed, mostly CR LF", "# Title\r\nfirst line\nsecond line\rthird line\r\n\r\n", "\r\n"},
            {"mixed, mostly LF", "# Title\nfirst line\r\nsecond line\nthird line\r", "\n"},
            // Lines longer than the editor holds in one block.
            {"mixed with long lines and mark",
             mark + "# Title\r\n" + QByteArray(5000, 'x') + " first line\nsecond line\rthird " + QByteArray(9000, 'y')
                 + "\r\n",
             "\r\n"},
        };
        // These names are matched as text in the test below. One without a branch there would
        // change nothing and compare the saved note with the untouched file.
        const QStringList operations = {"unchanged",          "words changed",        "LF only without mark",
                                        "LF only, first word", "replace across lines", "insert lines"};
        // Six notes with six operations each give 36 rows.
        for (const auto& [name, file, lineBreak] : notes)
            for (const QString& operation : operations)
                QTest::addRow("%s: %s", name, qPrintable(operation)) << file << lineBreak << operation;
    }
    // Makes a change through the bus and the same change by hand on the file's bytes in expected,
    // then saves and compares the two. The branches that leave expected alone demand the file back
    // byte for byte.
    void scriptTextKeepsMarkAndLineBreaks()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, lineBreak);
        QFETCH(QString, operation);
        // The counter outlives a single row, so each row gets a path of its own and does not meet
        // a note already opened or changed by an earlier one.
        static int notes = 0;
        const QString path = m_vault + QStringLiteral("/Breaks %1.md").arg(++notes);
        QVERIFY(TestFiles::writeFile(path, file));
        QVERIFY(m_model->loadDocument(path));
        const auto select = [this](qsizetype from, qsizetype length) {
            WorkspaceTab tab = *m_model->activeTab();
            tab.setSelectedRange(TextRange{from, length});
            m_model->setActiveTab(tab);
        };
        // CR LF has to be replaced before a lone CR; the other way round, one CR LF would become
        // two line breaks.
        const auto lfOnly = [](QByteArray text) {
            if (text.startsWith("\xEF\xBB\xBF"))
                text.remove(0, 3);
            return text.replace("\r\n", "\n").replace('\r', '\n');
        };

        const std::optional<QByteArray> yes("boolean true\n");
        const std::optional<QByteArray> read = script("ReadContent");
        QVERIFY(read);
        QCOMPARE(*read, file);
        QByteArray expected = file;
        // Taken before the change, to find positions for the selection. Offsets are searched
        // separately in content and in file, since the mark is three bytes in the file but a
        // single character in a QString.
        const QString content = m_model->document()->content();
        if (operation == "unchanged") {
            QCOMPARE(script("WriteContent", {*read}), yes);
        } else if (operation == "words changed") {
            QCOMPARE(script("WriteContent", {QByteArray(*read).replace("second", "2nd").replace("third", "3rd")}), yes);
            expected.replace("second", "2nd").replace("third", "3rd");
        } else if (operation == "LF only without mark") {
            // The text sent has lost its mark and its CRs, yet expected stays the whole file: the
            // note's own mark and breaks must be kept.
            QCOMPARE(script("WriteContent", {lfOnly(*read)}), yes);
        } else if (operation == "LF only, first word") {
            QCOMPARE(script("WriteContent", {lfOnly(*read).replace("# Title", "Heading")}), yes);
            expected.replace("# Title", "Heading");
        } else if (operation == "replace across lines") {
            // From "first" to the end of "second", over a line break.
            const qsizetype from = content.indexOf("first");
            // The 6 is the length of "second". With an LF between the lines, the range is 17
            // characters: "first line", the break and "second".
            select(from, content.indexOf("second") + 6 - from);
            QCOMPARE(script("ReplaceSelection", {"one\ntwo\nthree"}), yes);
            const qsizetype at = file.indexOf("first");
            // The break inside the range may be of another kind than those put in: in "mixed,
            // mostly CR LF" an LF goes and two CR LF come.
            expected.replace(at, file.indexOf("second") + 6 - at, "one" + lineBreak + "two" + lineBreak + "three");
        } else if (operation == "insert lines") {
            // At the end of "second line", before its line break.
            select(content.indexOf("second line") + 11, 0);
            // The inserted text mixes LF and CR LF on purpose; both must arrive as the note's most
            // common break.
            QCOMPARE(script("InsertText", {"\nadded\r\nlines"}), yes);
            expected.insert(file.indexOf("second line") + 11, lineBreak + "added" + lineBreak + "lines");
        }
        QCOMPARE(script("Save"), yes);
        const QByteArray saved = readAll(path);
        if (saved != expected) {
            // Where they first differ, for the log.
            qsizetype at = 0;
            // Stops at the end of the shorter text too, so one that is merely cut off is reported
            // at its end. The excerpt starts up to 20 bytes earlier but not before 0, and percent
            // encoding makes marks and line breaks visible.
            while (at < saved.size() && at < expected.size() && saved[at] == expected[at])
                ++at;
            const qsizetype from = std::max<qsizetype>(at - 20, 0);
            qWarning() << "saved and expected differ at" << at << saved.mid(from, 60).toPercentEncoding(" #")
                       << expected.mid(from, 60).toPercentEncoding(" #");
        }
        QCOMPARE(saved.size(), expected.size());
        QVERIFY(saved == expected);
    }

    // A new document has no mark or line break to keep: a script's text is taken as sent.
    void scriptTextIntoNewDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("CR LF") << QByteArray("# New\r\nline\r\n");
        QTest::newRow("CR") << QByteArray("# New\rline\r");
        // Besides the three usual breaks this holds U+0085 and U+2028, which must also come
        // through unchanged. The literal is split because a hex escape would otherwise take the
        // following e or f as a further digit.
        QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd\xC2\x85" "e\xE2\x80\xA8" "f");
        QTest::newRow("one line") << QByteArray("caf\xC3\xA9");
    }
    void scriptTextIntoNewDocument()
    {
        QFETCH(QByteArray, text);
        m_model->createNewDocument();
        const std::optional<QByteArray> yes("boolean true\n");
        QCOMPARE(script("WriteContent", {text}), yes);
        QCOMPARE(m_model->document()->content().toUtf8(), text);
        QCOMPARE(script("ReadContent"), std::optional<QByteArray>(text));
    }

    void documentAndThemeCommands()
    {
        const QString path = m_root.filePath("Opened.md");
        QVERIFY(TestFiles::writeFile(path, "opened text"));
        QCOMPARE(call("OpenDocument", {path}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("OpenDocument", {m_root.filePath("missing.md")}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReadPath").out, "('" + path + "',)");
        QCOMPARE(call("ReadName").out, QStringLiteral("('Opened',)"));
        // Nothing is selected after opening, and the text goes in at the start: "Re-" before
        // "opened text".
        QCOMPARE(call("InsertText", {"Re-"}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));
        QCOMPARE(call("Save").out, QStringLiteral("(true,)"));
        QCOMPARE(readAll(path), QByteArray("Re-opened text"));
        // Changed on disk by another program since: the Save writes nothing and says so.
        QVERIFY(TestFiles::writeFile(path, "changed elsewhere"));
        QCOMPARE(call("InsertText", {"More "}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("Save").out, QStringLiteral("(false,)"));
        QCOMPARE(readAll(path), QByteArray("changed elsewhere"));
        // The refused Save must leave the document marked as modified, so the unsaved text is not
        // taken for stored.
        QCOMPARE(call("ReadModified").out, QStringLiteral("(true,)"));
        QCOMPARE(call("FindNote", {""}).out, QStringLiteral("('',)"));
        QCOMPARE(call("ReadTessaramind").out, QStringLiteral("(false,)"));
        QVERIFY(call("ReadVaults").out.contains("'Vault'"));
        const QString themes = call("ReadTemplates").out;
        QVERIFY2(themes.startsWith("(['"), qPrintable(themes));
        // Takes what stands between the first two quotes of the printed list, which is the first
        // theme's name. Asking for it in capitals shows that case is ignored.
        const QString first = themes.section('\'', 1, 1);
        QCOMPARE(call("ApplyTemplate", {first.toUpper()}).out, QStringLiteral("(true,)"));
        QCOMPARE(call("ApplyTemplate", {"no such theme"}).out, QStringLiteral("(false,)"));
    }

    // A script that opens a file named in a right-to-left script, which cannot be read,
    // is answered over the bus; the reason kept for it names the file as plain text,
    // without the direction isolates and marks the window's alert puts around the name,
    // and the window shows no alert.
    void failedOpenIsToldInPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Arabic with a Latin word") << QStringLiteral(u"استيراد من Notion.md");
        QTest::newRow("Hebrew with a Latin word") << QStringLiteral(u"גיבוי Notion.md");
    }
    void failedOpenIsToldInPlainText()
    {
        QFETCH(QString, name);
        const QString path = m_root.filePath(name);
        QVERIFY(TestFiles::writeFile(path, "caf\xE9\n")); // not UTF-8
        // Cleared first, so that the last check speaks of this open and not of an earlier error.
        m_model->setErrorMessage(std::nullopt);
        QCOMPARE(call("OpenDocument", {path}).out, QStringLiteral("(false,)"));
        // The bus reply carries just false; the reason is read from the bridge, which lives in
        // this process.
        const std::optional<QString> told = ScriptingBridge::shared().lastFailure();
        QVERIFY(told);
        QVERIFY2(told->contains(name), qPrintable(*told));
        // Looks for the isolates U+2066 to U+2069, the left-to-right and right-to-left marks and
        // the Arabic letter mark.
        for (const QChar c : *told)
            QVERIFY2(!((c.unicode() >= 0x2066 && c.unicode() <= 0x2069) || c.unicode() == 0x200E
                       || c.unicode() == 0x200F || c.unicode() == 0x061C),
                     qPrintable(QString::number(c.unicode(), 16)));
        QCOMPARE(m_model->errorMessage(), std::optional<QString>());
    }

    void withoutWindow()
    {
        // From here on m_model is null, so a test added after this one needs a model set again
        // before it uses it. Commands that need a window answer false or 0, and Ping still
        // answers.
        m_model.reset();
        QCOMPARE(call("WriteContent", {"x"}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReplaceSelection", {"x"}).out, QStringLiteral("(false,)"));
        QCOMPARE(call("SyncVault").out, QStringLiteral("(false,)"));
        QCOMPARE(call("ReadWordCount").out, QStringLiteral("(int64 0,)"));
        QCOMPARE(call("Ping").out, QStringLiteral("('pong',)"));
    }
};

QUILLMERE_TEST_MAIN(TestScriptingBusCommands)
} // namespace tst_scriptingbuscommands
#include "tst_scriptingbuscommands.moc"
