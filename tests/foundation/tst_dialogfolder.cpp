#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "foundation/dialogfolder.h"
#include "testregistry.h"

namespace tst_dialogfolder {

// Where every file dialog opens: the current note's folder, else the folder last used for
// that kind of file, else home; the program's working folder never, even where a path
// would be read against it.
class TestDialogFolder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_case.reset(); }
    void startFolder_data();
    void startFolder();
    void aChosenFolderIsRememberedAsItIs();

private:
    // The home and working folders last for the whole run; every other folder is made
    // anew for each test and removed after it. So each test starts from nothing
    // remembered: what a test before remembered is gone, and a folder that is gone is
    // passed over.
    QString folder(const QString& name) const
    {
        const QString top = name.section(u'/', 0, 0);
        return (top == u"home"_qs || top == u"work"_qs ? m_root : *m_case).filePath(name);
    }

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_case;
};

void TestDialogFolder::initTestCase()
{
    QVERIFY(m_root.isValid());
    for (const char* name : {"home", "work"})
        QVERIFY(QDir().mkpath(folder(QString::fromLatin1(name))));
    qputenv("HOME", QFile::encodeName(folder(u"home"_qs)));
    // The working folder a desktop launcher would give ("/"), here one the test can tell.
    QVERIFY(QDir::setCurrent(folder(u"work"_qs)));
}

void TestDialogFolder::init()
{
    m_case = std::make_unique<QTemporaryDir>();
    QVERIFY(m_case->isValid());
    for (const char* name : {"notes", "templates", "exports"})
        QVERIFY(QDir().mkpath(folder(QString::fromLatin1(name))));
}

void TestDialogFolder::startFolder_data()
{
    using Kind = DialogFolder::Kind;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("note"); // below the test's folder; empty: no note
    QTest::addColumn<QString>("lastTemplate"); // the last template folder; empty: none yet
    QTest::addColumn<QString>("lastExport");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the note's folder") << Kind::noteTemplate << u"notes/Note.md"_qs << u"templates"_qs << QString()
                                       << u"notes"_qs;
    QTest::newRow("no note: the last template folder")
        << Kind::noteTemplate << QString() << u"templates"_qs << u"exports"_qs << u"templates"_qs;
    QTest::newRow("no note: the last export folder")
        << Kind::exportedFile << QString() << u"templates"_qs << u"exports"_qs << u"exports"_qs;
    QTest::newRow("no note, none of this kind yet: home")
        << Kind::document << QString() << u"templates"_qs << u"exports"_qs << u"home"_qs;
    QTest::newRow("nothing at all: home") << Kind::vault << QString() << QString() << QString() << u"home"_qs;
    QTest::newRow("the note's folder is gone") << Kind::noteTemplate << u"gone/Note.md"_qs << u"templates"_qs
                                               << QString() << u"templates"_qs;
    QTest::newRow("the last folder is gone") << Kind::noteTemplate << QString() << u"gone"_qs << QString()
                                             << u"home"_qs;
    // A path read against the working folder would land there.
    QTest::newRow("a relative note path") << Kind::document << u"relative:Note.md"_qs << QString() << QString()
                                          << u"home"_qs;
    QTest::newRow("a note in the working folder") << Kind::document << u"work/Note.md"_qs << QString() << QString()
                                                  << u"work"_qs;
}

void TestDialogFolder::startFolder()
{
    QFETCH(DialogFolder::Kind, kind);
    QFETCH(QString, note);
    QFETCH(QString, lastTemplate);
    QFETCH(QString, lastExport);
    QFETCH(QString, expected);
    // Remembered as the panels remember them: from the file chosen.
    if (!lastTemplate.isEmpty())
        DialogFolder::rememberFile(DialogFolder::Kind::noteTemplate, folder(lastTemplate + u"/Chosen.md"_qs));
    if (!lastExport.isEmpty())
        DialogFolder::rememberFile(DialogFolder::Kind::exportedFile, folder(lastExport + u"/Chosen.pdf"_qs));
    std::optional<QString> notePath;
    if (note.startsWith(u"relative:"_qs))
        notePath = note.mid(9);
    else if (!note.isEmpty())
        notePath = folder(note);

    const QString start = DialogFolder::startFolder(kind, notePath);
    QCOMPARE(start, folder(expected));
    if (expected != u"work"_qs)
        QVERIFY(start != QDir::currentPath());
}

void TestDialogFolder::aChosenFolderIsRememberedAsItIs()
{
    // A folder panel's choice is the folder itself, not the one it lies in; a relative
    // answer is not taken.
    DialogFolder::rememberFolder(DialogFolder::Kind::vault, folder(u"notes/"_qs));
    QCOMPARE(DialogFolder::startFolder(DialogFolder::Kind::vault, std::nullopt), folder(u"notes"_qs));
    DialogFolder::rememberFolder(DialogFolder::Kind::vault, u"exports"_qs);
    QCOMPARE(DialogFolder::startFolder(DialogFolder::Kind::vault, std::nullopt), folder(u"notes"_qs));
    DialogFolder::rememberFile(DialogFolder::Kind::vault, u"Chosen.md"_qs);
    QCOMPARE(DialogFolder::startFolder(DialogFolder::Kind::vault, std::nullopt), folder(u"notes"_qs));
    // Each kind keeps its own.
    QCOMPARE(DialogFolder::startFolder(DialogFolder::Kind::repository, std::nullopt), folder(u"home"_qs));
}

QUILLMERE_TEST_GUILESS_MAIN(TestDialogFolder)
} // namespace tst_dialogfolder
#include "tst_dialogfolder.moc"
