/*
 * Drives the registration of the program as default application for .md and .txt files against
 * real mimeapps.list and desktop files in temporary folders. The set-up points the XDG variables
 * at those folders, and every test writes the association files it needs, calls the registration
 * functions, and compares file bytes, the remembered previous editor and the text on standard
 * output. The path helpers, put() and contents() are the shared way to those files. Files,
 * remembered editors and the desktop name are cleared before each test or data row, because they
 * outlive a single call.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTest>

#include "foundation/keyvaluestore.h"
#include "settings/defaultappregistration.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <cstdio>
#include <unistd.h>

namespace tst_defaultappregistration {

namespace DAR = DefaultAppRegistration;

namespace {

// The keys under which the previous default is remembered, one for each extension. The extension
// is the last part of the key, as the test for unknown extensions relies on.
const QString markdownKey = QStringLiteral("QuillmerePreviousDefaultApp_md");
const QString textKey = QStringLiteral("QuillmerePreviousDefaultApp_txt");

// Collects what the code under test writes to standard output. Keep the captured span
// to the calls under test: the test log goes to standard output too.
class StdoutCapture {
public:
    StdoutCapture()
    {
        // If the temporary file cannot be opened, m_saved stays -1: standard output is left alone
        // and restore() does nothing.
        if (!m_file.open())
            return;
        // Text still buffered from before belongs to the test log. Without this flush it would be
        // written after the switch and land in the captured bytes.
        std::fflush(stdout);
        // Keeps a second descriptor for the real standard output, since the next call makes the
        // standard one refer to the temporary file.
        m_saved = ::dup(STDOUT_FILENO);
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    // Covers the case that a test ends before text() is called. The body runs before m_file is
    // destroyed, so output is switched back while the file still exists.
    ~StdoutCapture() { restore(); }
    // A copy would hold the same saved descriptor, and both objects would restore and close it.
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture and returns what was written. Because output is restored first, the log
    // line of a comparison that fails on this result reaches the real log. Output written after
    // this call is not captured.
    QByteArray text()
    {
        restore();
        // The redirected descriptor shares its position with the file's own handle, so after
        // writing, that position is at the end and reading must start over from zero.
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    // Can be called repeatedly: text() and the destructor both call it, and after the first time
    // m_saved is -1, so the second call changes nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        // Pushes buffered output into the temporary file while the descriptor still points there;
        // afterwards it would go to the real output and be missing from the result.
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    // The descriptor of the real standard output while capturing, -1 otherwise.
    int m_saved = -1;
};

QString configHome()
{
    // Read from the environment on every call, so the paths built on it follow the current
    // setting.
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
}
QString dataHome()
{
    return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
}
QString configDirs()
{
    // A folder of its own below the test root. The set-up makes it the whole of XDG_CONFIG_DIRS,
    // just as dataDirs() becomes the whole of XDG_DATA_DIRS.
    return TestEnvironment::root() + QStringLiteral("/configdirs");
}
QString dataDirs()
{
    return TestEnvironment::root() + QStringLiteral("/datadirs");
}

QString userFile()
{
    return configHome() + QStringLiteral("/mimeapps.list");
}
QString gnomeUserFile()
{
    // The variant that counts when the current desktop is GNOME: the desktop's name in lower case
    // is put before the plain file name.
    return configHome() + QStringLiteral("/gnome-mimeapps.list");
}
QString configDirsFile()
{
    return configDirs() + QStringLiteral("/mimeapps.list");
}
QString dataHomeFile()
{
    return dataHome() + QStringLiteral("/applications/mimeapps.list");
}
QString dataDirsFile()
{
    return dataDirs() + QStringLiteral("/applications/mimeapps.list");
}
QString desktopFile()
{
    return dataHome() + QStringLiteral("/applications/quillmere.desktop");
}

// Writes the bytes to the file (creating its folder); a null array removes the file.
bool put(const QString& path, const QByteArray& bytes)
{
    // Removing comes first so that a null array is enough to make the file absent. A non-null
    // array without bytes creates an empty file instead.
    QFile::remove(path);
    if (bytes.isNull())
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write counts as failure, so a test never goes on with a half-written file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Gives a null array if the file is missing or cannot be read. QByteArray compares null and empty
// as equal, so a comparison with no bytes also passes for a missing file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

std::optional<QString> remembered(const QString& key)
{
    // Keeps an absent key (nullopt) apart from a stored text, which the tests for switching off
    // depend on.
    return KeyValueStore::shared().string(key);
}

// Makes another editor the system-wide default for Markdown. Written to dataDirsFile(), the last
// place in the lookup, it takes effect when no earlier list names a usable application.
const QByteArray otherEditorSystemFile = "[Default Applications]\ntext/markdown=othereditor.desktop;\n";

// Installs a desktop file of that id in the system data folder.
bool installApplication(const QString& id, const QByteArray& mimeTypes = QByteArray())
{
    // The command is the harmless program true; the tests need the application to be installed and
    // do not start it.
    QByteArray text = "[Desktop Entry]\nType=Application\nName=" + id.toUtf8() + "\nExec=true %F\n";
    // Without MIME types the application counts as installed but does not offer itself for a type.
    // That difference decides who takes over when Quillmere steps back.
    if (!mimeTypes.isEmpty())
        text += "MimeType=" + mimeTypes + "\n";
    return put(dataDirs() + QStringLiteral("/applications/") + id, text);
}

// Our desktop file as registering installs it.
QByteArray ourDesktopFile()
{
    // The path is this test program's own, quoted by the functions under test, so this text checks
    // the layout of the file. The quoting itself is checked by the table of fixed paths further
    // down. The main entry takes files through %F, while the action's command ends in its option
    // and takes none.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quillmere\n"
           "Exec="
        + DAR::desktopExecValue(QCoreApplication::applicationFilePath()).toUtf8()
        + "\n"
          "Icon=quillmere\n"
          "Terminal=false\n"
          "StartupNotify=true\n"
          "Categories=Office;TextEditor;Utility;\n"
          "MimeType=text/markdown;text/plain;application/json;\n"
          "Actions=new-markdown-file;\n"
          "\n"
          "[Desktop Action new-markdown-file]\n"
          "Name=New Quillmere File…\n"
          "Exec="
        + DAR::desktopExecProgram(QCoreApplication::applicationFilePath()).toUtf8() + " --new-markdown-file\n";
}

} // namespace

class TestDefaultAppRegistration : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void switchingOnTakesOverAndKeepsTheRest_data();
    void switchingOnTakesOverAndKeepsTheRest();
    void switchingOffRestoresTheRememberedEditor();
    void switchingOffWithoutUsableMemoryRemovesOurAssociation_data();
    void switchingOffWithoutUsableMemoryRemovesOurAssociation();
    void registeringTwiceNeverRemembersOurselves();
    void unknownExtensionChangesNothing_data();
    void unknownExtensionChangesNothing();
    void unwritableUserFileIsReported();
    void registeringWinsOverTheUsersDesktopSpecificList();
    void switchingOffWhileASystemListNamesUs_data();
    void switchingOffWhileASystemListNamesUs();
    void successIsReportedOnlyWhenItHappened();
    void desktopFileFollowsTheProgram();
    void desktopExecValueQuotesAsDesktopEntriesRequire_data();
    void desktopExecValueQuotesAsDesktopEntriesRequire();
    // Uses the same table in the other direction: the rows that turn a path into an Exec value
    // must also lead from that value back to the path.
    void execValueNamesTheProgram_data() { desktopExecValueQuotesAsDesktopEntriesRequire_data(); }
    void execValueNamesTheProgram();
    void handlerFollowsTheLookupOrder_data();
    void handlerFollowsTheLookupOrder();
    void validDesktopIds_data();
    void validDesktopIds();
    void startupDecision_data();
    void startupDecision();
    void currentRegistrationsReportsBothTypes();
};

void TestDefaultAppRegistration::initTestCase()
{
    TestEnvironment::isolate();
    // The system folders become empty temporary ones so the machine's own
    // associations stay out; only the shared MIME database is borrowed.
    QVERIFY(QDir().mkpath(configDirs()));
    // Both folders must exist before the link is made inside one of them and before the variables
    // point to them.
    QVERIFY(QDir().mkpath(dataDirs()));
    // Type detection looks for its database in a folder named mime below the data folders. With
    // XDG_DATA_DIRS replaced, this link is what lets md and txt still be recognised.
    QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), dataDirs() + QStringLiteral("/mime")));
    qputenv("XDG_CONFIG_DIRS", configDirs().toLocal8Bit());
    qputenv("XDG_DATA_DIRS", dataDirs().toLocal8Bit());
    // Checks the borrowed database at once. If it were not found, the later tests would fail in
    // ways that hide the cause.
    QCOMPARE(DAR::contentType(QStringLiteral("md")), std::optional<QString>(QStringLiteral("text/markdown")));
    QCOMPARE(DAR::contentType(QStringLiteral("txt")), std::optional<QString>(QStringLiteral("text/plain")));
    // The applications the associations below name are installed; a default that names
    // no installed application does not count.
    for (const char* id : {"othereditor", "vim", "user", "gnome", "config", "datahome", "system", "other", "second",
                           "a", "firefox", "viewer"})
        QVERIFY(installApplication(QString::fromLatin1(id) + QStringLiteral(".desktop")));
}

void TestDefaultAppRegistration::init()
{
    // With no desktop name set, the plain mimeapps.list is used alone; tests that need a
    // desktop-specific list set the variable themselves.
    qunsetenv("XDG_CURRENT_DESKTOP");
    // Some tests put a folder where one of these files belongs, and QFile::remove() does not
    // delete folders. Without these two calls the folder would still be in the way of the next
    // test.
    QDir(userFile()).removeRecursively();
    QDir(desktopFile()).removeRecursively();
    for (const QString& path :
         {userFile(), gnomeUserFile(), configDirsFile(), dataHomeFile(), dataDirsFile(), desktopFile()})
        QFile::remove(path);
    // A remembered editor left by an earlier row would be restored by the next unregister() and
    // change its result.
    KeyValueStore::shared().remove(markdownKey);
    KeyValueStore::shared().remove(textKey);
}

void TestDefaultAppRegistration::switchingOnTakesOverAndKeepsTheRest_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("systemFile");
    QTest::addColumn<QByteArray>("after");

    // The entry is found despite the spaces around its equals sign and is replaced as a whole, so
    // vim.desktop leaves the default list too. The same key under [Added Associations] is not
    // touched, and comments keep their spaces.
    QTest::newRow("entry replaced, everything else kept")
        << QByteArray("# my associations\n"
                      "[Added Associations]\n"
                      "text/markdown=othereditor.desktop;vim.desktop;\n"
                      "\n"
                      "[Default Applications]\n"
                      "text/html=firefox.desktop\n"
                      "text/markdown = othereditor.desktop;vim.desktop;\n"
                      "  # keep me  \n"
                      "image/png=viewer.desktop;\n"
                      "\n"
                      "[Removed Associations]\n"
                      "text/plain=foo.desktop;\n")
        << QByteArray()
        << QByteArray("# my associations\n"
                      "[Added Associations]\n"
                      "text/markdown=othereditor.desktop;vim.desktop;\n"
                      "\n"
                      "[Default Applications]\n"
                      "text/html=firefox.desktop\n"
                      "text/markdown=quillmere.desktop;\n"
                      "  # keep me  \n"
                      "image/png=viewer.desktop;\n"
                      "\n"
                      "[Removed Associations]\n"
                      "text/plain=foo.desktop;\n");
    // The new entry follows the last entry of its group. Put directly before the next header, it
    // would come after the blank line and part that header from its comment.
    QTest::newRow("entry added at the end of the group, before the next group's comment")
        << QByteArray("[Default Applications]\n"
                      "text/html=firefox.desktop;\n"
                      "\n"
                      "# added by hand\n"
                      "[Added Associations]\n"
                      "image/png=viewer.desktop;\n")
        << otherEditorSystemFile
        << QByteArray("[Default Applications]\n"
                      "text/html=firefox.desktop;\n"
                      "text/markdown=quillmere.desktop;\n"
                      "\n"
                      "# added by hand\n"
                      "[Added Associations]\n"
                      "image/png=viewer.desktop;\n");
    // The unfinished last line is ended first, then a blank line sets off the new group. Otherwise
    // the header would be glued to the viewer.desktop line.
    QTest::newRow("group added to a file without final newline")
        << QByteArray("[Added Associations]\nimage/png=viewer.desktop;") << otherEditorSystemFile
        << QByteArray("[Added Associations]\nimage/png=viewer.desktop;\n\n[Default "
                      "Applications]\ntext/markdown=quillmere.desktop;\n");
    QTest::newRow("file created") << QByteArray() << otherEditorSystemFile
                                  << QByteArray("[Default Applications]\ntext/markdown=quillmere.desktop;\n");
    QTest::newRow("CR LF line ends kept")
        << QByteArray("[Default Applications]\r\ntext/markdown=othereditor.desktop;\r\ntext/html=firefox.desktop;\r\n")
        << QByteArray()
        << QByteArray("[Default Applications]\r\ntext/markdown=quillmere.desktop;\r\ntext/html=firefox.desktop;\r\n");
    // The first entry is rewritten in place and the second is dropped, while the repeated group
    // header stays. Of the two old values, othereditor.desktop from the first entry is the one
    // remembered.
    QTest::newRow("duplicate entries become one")
        << QByteArray("[Default Applications]\ntext/markdown=othereditor.desktop;\ntext/html=a.desktop;\n"
                      "[Default Applications]\ntext/markdown=second.desktop;\n")
        << QByteArray()
        << QByteArray("[Default Applications]\ntext/markdown=quillmere.desktop;\ntext/html=a.desktop;\n"
                      "[Default Applications]\n");
}

void TestDefaultAppRegistration::switchingOnTakesOverAndKeepsTheRest()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, systemFile);
    QFETCH(QByteArray, after);
    // An empty column stands for no file at all, so it is turned into the null array that makes
    // put() remove the file.
    QVERIFY(put(userFile(), before.isEmpty() ? QByteArray() : before));
    QVERIFY(put(dataDirsFile(), systemFile.isEmpty() ? QByteArray() : systemFile));
    // A precondition for every row: either the user's file or the system list must already make
    // othereditor.desktop the default, since that is the id expected in the memory afterwards.
    QCOMPARE(DAR::currentHandler(QStringLiteral("md")), std::optional<QString>(QStringLiteral("othereditor.desktop")));
    QVERIFY(!DAR::isRegistered(QStringLiteral("md")));

    StdoutCapture out;
    DAR::registerFor(QStringLiteral("md"));
    QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .md\n"));

    QCOMPARE(contents(userFile()), after);
    QVERIFY(DAR::isRegistered(QStringLiteral("md")));
    // Registering one extension must leave the other alone, both in the associations and in the
    // remembered editors.
    QVERIFY(!DAR::isRegistered(QStringLiteral("txt")));
    QCOMPARE(remembered(markdownKey), std::optional<QString>(QStringLiteral("othereditor.desktop")));
    QCOMPARE(remembered(textKey), std::nullopt);
    // System lists are read but not changed. In rows without one, the missing file reads as no
    // bytes and equals the column.
    QCOMPARE(contents(dataDirsFile()), systemFile);
}

void TestDefaultAppRegistration::switchingOffRestoresTheRememberedEditor()
{
    const QByteArray before = "# mine\n[Default Applications]\ntext/html=firefox.desktop\n"
                              "text/markdown=othereditor.desktop;\n\n[Added Associations]\ntext/plain=vim.desktop;\n";
    QVERIFY(put(userFile(), before));
    {
        StdoutCapture out;
        DAR::registerFor(QStringLiteral("md"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .md\n"));
    }
    QVERIFY(DAR::isRegistered(QStringLiteral("md")));

    StdoutCapture out;
    DAR::unregister(QStringLiteral("md"));
    QCOMPARE(out.text(), QByteArray());
    QCOMPARE(DAR::currentHandler(QStringLiteral("md")), std::optional<QString>(QStringLiteral("othereditor.desktop")));
    QCOMPARE(remembered(markdownKey), std::nullopt);
    // Switching on and off again gives back the same bytes, because the entry is replaced in place
    // both times and the surrounding lines are kept.
    QCOMPARE(contents(userFile()), before);
}

void TestDefaultAppRegistration::switchingOffWithoutUsableMemoryRemovesOurAssociation_data()
{
    QTest::addColumn<QString>("memory"); // null: nothing remembered
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("memoryAfter"); // null: key removed

    const QByteArray ours = "[Default Applications]\ntext/html=a.desktop;\ntext/markdown=quillmere.desktop;\n# end\n";
    const QByteArray without = "[Default Applications]\ntext/html=a.desktop;\n# end\n";
    QTest::newRow("nothing remembered") << QString() << ours << without << QString();
    // A remembered text that is not a valid id is not written to the file and also stays in the
    // store; compare the fourth column with the first. Our own entry is removed all the same.
    QTest::newRow("remembered text is no desktop id")
        << u"not a desktop id"_qs << ours << without << u"not a desktop id"_qs;
    QTest::newRow("remembered path, not an id")
        << u"/usr/share/applications/x.desktop"_qs << ours << without << u"/usr/share/applications/x.desktop"_qs;
    QTest::newRow("remembered empty text") << u""_qs << ours << without << u""_qs;
    // Restoring ourselves would undo the switching off, so this memory is ignored and, unlike an
    // invalid text, its key is removed.
    QTest::newRow("remembered ourselves") << u"quillmere.desktop"_qs << ours << without << QString();
    // Just our id is taken out of the list: quillmere.desktop;vim.desktop; becomes vim.desktop;
    // and the entry remains.
    QTest::newRow("other ids in our entry stay")
        << QString() << QByteArray("[Default Applications]\ntext/markdown=quillmere.desktop;vim.desktop;\n")
        << QByteArray("[Default Applications]\ntext/markdown=vim.desktop;\n") << QString();
    // The unusual spacing and the missing semicolon show that the file is not rewritten: a
    // rewritten entry would read text/markdown=vim.desktop; instead.
    QTest::newRow("no association of ours: nothing written")
        << QString() << QByteArray("[Default Applications]\ntext/markdown = vim.desktop\n")
        << QByteArray("[Default Applications]\ntext/markdown = vim.desktop\n") << QString();
}

void TestDefaultAppRegistration::switchingOffWithoutUsableMemoryRemovesOurAssociation()
{
    QFETCH(QString, memory);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, memoryAfter);
    QVERIFY(put(userFile(), before));
    // Gives the type another default to fall back to once our entry is gone, so no replacement has
    // to be written into the user's file.
    QVERIFY(put(dataDirsFile(), otherEditorSystemFile));
    // Our application must be installed, since a default that names no installed application does
    // not count. Without it the check that we are no longer registered would pass even if our
    // entry were still there.
    QVERIFY(put(desktopFile(), ourDesktopFile()));
    if (!memory.isNull())
        QVERIFY(KeyValueStore::shared().setString(markdownKey, memory));

    StdoutCapture out;
    DAR::unregister(QStringLiteral("md"));
    QCOMPARE(out.text(), QByteArray());

    QCOMPARE(contents(userFile()), after);
    QVERIFY(!DAR::isRegistered(QStringLiteral("md")));
    // The column uses a null string for a removed key, which is translated to nullopt for the
    // comparison.
    QCOMPARE(remembered(markdownKey), memoryAfter.isNull() ? std::nullopt : std::optional<QString>(memoryAfter));
}

void TestDefaultAppRegistration::registeringTwiceNeverRemembersOurselves()
{
    QVERIFY(put(userFile(), "[Default Applications]\ntext/plain=othereditor.desktop;\n"));
    StdoutCapture out;
    DAR::registerFor(QStringLiteral("txt"));
    // At the second call the current handler is Quillmere itself. Remembering it would overwrite
    // othereditor.desktop, and switching off could no longer bring that editor back.
    DAR::registerFor(QStringLiteral("txt"));
    QCOMPARE(out.text(),
             QByteArray("Successfully registered Quillmere as default app for .txt\n"
                        "Successfully registered Quillmere as default app for .txt\n"));
    QCOMPARE(remembered(textKey), std::optional<QString>(QStringLiteral("othereditor.desktop")));

    DAR::unregister(QStringLiteral("txt"));
    QCOMPARE(DAR::currentHandler(QStringLiteral("txt")), std::optional<QString>(QStringLiteral("othereditor.desktop")));
    QCOMPARE(remembered(textKey), std::nullopt);
}

void TestDefaultAppRegistration::unknownExtensionChangesNothing_data()
{
    QTest::addColumn<QString>("ext");
    QTest::newRow("unknown") << u"zzqqunknown"_qs;
    QTest::newRow("empty") << u""_qs;
}

void TestDefaultAppRegistration::unknownExtensionChangesNothing()
{
    QFETCH(QString, ext);
    const QString key = QStringLiteral("QuillmerePreviousDefaultApp_") + ext;
    // The general type application/octet-stream is what the MIME database reports for content it
    // cannot name. An entry for it would be replaced if an unknown extension were treated as that
    // type, and the comparison below would notice.
    const QByteArray before = "[Default Applications]\napplication/octet-stream=othereditor.desktop;\n";
    QVERIFY(put(userFile(), before));
    // A remembered editor is planted under this extension's key to show that a refused
    // registration neither overwrites nor removes it.
    QVERIFY(KeyValueStore::shared().setString(key, u"kept.desktop"_qs));
    QCOMPARE(DAR::contentType(ext), std::nullopt);

    StdoutCapture out;
    DAR::registerFor(ext);
    QCOMPARE(out.text(), QByteArray("Could not determine UTType for .") + ext.toUtf8() + '\n');

    QCOMPARE(contents(userFile()), before);
    QCOMPARE(remembered(key), std::optional<QString>(u"kept.desktop"_qs));
    // The refusal comes before anything is installed, so not even our desktop file is created.
    QVERIFY(!QFileInfo::exists(desktopFile()));
    QVERIFY(!DAR::isRegistered(ext));
    // init() clears the keys for md and txt alone, so this row removes its own.
    QVERIFY(KeyValueStore::shared().remove(key));
}

void TestDefaultAppRegistration::unwritableUserFileIsReported()
{
    // A folder where the user's file belongs can be neither read nor replaced.
    QVERIFY(QDir().mkpath(userFile()));
    QVERIFY(put(dataDirsFile(), otherEditorSystemFile));
    // Both kinds of failure end with the same reason: the path, then what is wrong with it.
    const QByteArray reason = userFile().toUtf8() + ": not a regular file\n";

    StdoutCapture out;
    DAR::registerFor(QStringLiteral("md"));
    // setDefaultApp() reports a failed restore where registerFor() reports a failed setting, so
    // the wording tells which step went wrong.
    DAR::setDefaultApp(QStringLiteral("othereditor.desktop"), QStringLiteral("md"));
    // A line break in the id would start a new line in the association list. The id is refused
    // before the file is looked at, so the message gives the id as the reason and no path.
    DAR::setDefaultApp(QStringLiteral("bad\n.desktop"), QStringLiteral("md"));
    QCOMPARE(out.text(),
             "Failed to set default app for .md: " + reason + "Failed to restore default app for .md: " + reason
                 + "Failed to restore default app for .md: not a valid desktop-file id\n");
    QVERIFY(QFileInfo(userFile()).isDir());
    // The user's list cannot be read, so the lookup goes on to the system list and still finds the
    // other editor.
    QCOMPARE(DAR::currentHandler(QStringLiteral("md")), std::optional<QString>(QStringLiteral("othereditor.desktop")));
}

void TestDefaultAppRegistration::registeringWinsOverTheUsersDesktopSpecificList()
{
    // The desktop's own list in the user's folder comes before the plain one.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const QByteArray gnome = "# set by the desktop\n[Default Applications]\ntext/markdown=othereditor.desktop;\n"
                             "text/html=firefox.desktop;\n";
    // Names another editor in the list that is looked at first. An entry for us in the plain list
    // alone would therefore have no effect on this desktop.
    QVERIFY(put(gnomeUserFile(), gnome));
    QVERIFY(put(userFile(), "[Default Applications]\ntext/html=firefox.desktop;\n"));
    bool done = false;
    {
        StdoutCapture out;
        done = DAR::registerFor(QStringLiteral("md"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .md\n"));
    }
    QVERIFY(done);
    QVERIFY(DAR::isRegistered(QStringLiteral("md")));
    // Both lists are updated, each in its own way: the existing entry here is replaced where it
    // stands, while the plain list had none and gets one at the end of its group.
    QCOMPARE(contents(gnomeUserFile()),
             QByteArray("# set by the desktop\n[Default Applications]\n"
                        "text/markdown=quillmere.desktop;\ntext/html=firefox.desktop;\n"));
    QCOMPARE(contents(userFile()),
             QByteArray("[Default Applications]\ntext/html=firefox.desktop;\ntext/markdown=quillmere.desktop;\n"));
    // Comes from the desktop-specific list, which held the effective default; the plain list did
    // not name the type.
    QCOMPARE(remembered(markdownKey), std::optional<QString>(QStringLiteral("othereditor.desktop")));

    // Switched off, the remembered editor is the default again in both files.
    StdoutCapture out;
    done = DAR::unregister(QStringLiteral("md"));
    QCOMPARE(out.text(), QByteArray());
    QVERIFY(done);
    QCOMPARE(DAR::currentHandler(QStringLiteral("md")), std::optional<QString>(QStringLiteral("othereditor.desktop")));
    QCOMPARE(contents(gnomeUserFile()), gnome);
}

void TestDefaultAppRegistration::switchingOffWhileASystemListNamesUs_data()
{
    QTest::addColumn<bool>("configFolder"); // the system list: in $XDG_CONFIG_DIRS, else in $XDG_DATA_DIRS
    QTest::addColumn<QByteArray>("systemList");
    QTest::addColumn<QString>("otherApplication"); // installed for Markdown; null: none
    QTest::addColumn<QString>("memory"); // the remembered editor; null: none
    QTest::addColumn<QByteArray>("userBefore");
    QTest::addColumn<QByteArray>("userAfter");
    QTest::addColumn<QString>("handler"); // null: none

    const QByteArray ours = "[Default Applications]\ntext/markdown=quillmere.desktop;\n";
    // Deleting an entry of our own would not help, as the user has none and the system list still
    // names us. The hand-over is written as an entry in the user's file, which is looked at
    // earlier.
    QTest::newRow("another application takes the type")
        << true << ours << u"mdviewer.desktop"_qs << QString() << QByteArray()
        << QByteArray("[Default Applications]\ntext/markdown=mdviewer.desktop;\n") << u"mdviewer.desktop"_qs;
    // The order in the system list outranks what applications offer: othereditor.desktop is chosen
    // although mdviewer.desktop is the one that declares the type.
    QTest::newRow("the system list's next choice takes it")
        << false << QByteArray("[Default Applications]\ntext/markdown=quillmere.desktop;othereditor.desktop;\n")
        << u"mdviewer.desktop"_qs << QString() << QByteArray()
        << QByteArray("[Default Applications]\ntext/markdown=othereditor.desktop;\n") << u"othereditor.desktop"_qs;
    QTest::newRow("the rest of the user's file stays")
        << false << ours << u"mdviewer.desktop"_qs << QString()
        << QByteArray("# mine\n[Default Applications]\ntext/html=firefox.desktop;\ntext/markdown=quillmere.desktop;\n"
                      "\n[Added Associations]\ntext/plain=vim.desktop;\n")
        << QByteArray("# mine\n[Default Applications]\ntext/html=firefox.desktop;\ntext/markdown=mdviewer.desktop;\n"
                      "\n[Added Associations]\ntext/plain=vim.desktop;\n")
        << u"mdviewer.desktop"_qs;
    // With nobody to hand over to, our id goes into the user's [Removed Associations], which
    // cancels the system entry. The type then has no handler. The group is created after a blank
    // line, and the existing entries stay.
    QTest::newRow("no other application: our association is removed")
        << true << ours << QString() << QString() << QByteArray("[Default Applications]\ntext/html=firefox.desktop;\n")
        << QByteArray("[Default Applications]\ntext/html=firefox.desktop;\n\n[Removed Associations]\n"
                      "text/markdown=quillmere.desktop;\n")
        << QString();
    // The remembered editor is written first and the installed one after it. The lookup skips
    // uninstalled.desktop and gives mdviewer.desktop, yet the user's earlier choice stays on
    // record ahead of it.
    QTest::newRow("remembered editor no longer installed")
        << false << ours << u"mdviewer.desktop"_qs << u"uninstalled.desktop"_qs << QByteArray()
        << QByteArray("[Default Applications]\ntext/markdown=uninstalled.desktop;mdviewer.desktop;\n")
        << u"mdviewer.desktop"_qs;
}

void TestDefaultAppRegistration::switchingOffWhileASystemListNamesUs()
{
    QFETCH(bool, configFolder);
    QFETCH(QByteArray, systemList);
    QFETCH(QString, otherApplication);
    QFETCH(QString, memory);
    QFETCH(QByteArray, userBefore);
    QFETCH(QByteArray, userAfter);
    QFETCH(QString, handler);
    const QString systemFile = configFolder ? configDirsFile() : dataDirsFile();
    QVERIFY(put(systemFile, systemList));
    QVERIFY(put(userFile(), userBefore.isEmpty() ? QByteArray() : userBefore));
    QVERIFY(put(desktopFile(), ourDesktopFile()));
    // The one application that offers itself for Markdown. It lies outside what init() cleans, so
    // the test removes it before installing and again at the end; left behind, it would take the
    // type in the row that expects no handler.
    const QString otherPath = dataDirs() + QStringLiteral("/applications/mdviewer.desktop");
    QFile::remove(otherPath);
    if (!otherApplication.isNull())
        QVERIFY(installApplication(otherApplication, "text/x-web-markdown;text/markdown;"));
    if (!memory.isNull())
        QVERIFY(KeyValueStore::shared().setString(markdownKey, memory));
    // Confirms the starting point: we are the default, through the system list or, in one row,
    // through the user's file as well.
    QVERIFY(DAR::isRegistered(QStringLiteral("md")));

    bool done = false;
    {
        StdoutCapture out;
        done = DAR::unregister(QStringLiteral("md"));
        QCOMPARE(out.text(), QByteArray());
    }
    QVERIFY(done);
    QVERIFY(!DAR::isRegistered(QStringLiteral("md")));
    QCOMPARE(DAR::currentHandler(QStringLiteral("md")),
             handler.isNull() ? std::nullopt : std::optional<QString>(handler));
    QCOMPARE(contents(userFile()), userAfter);
    // The user's choice must take effect without any change to the system-wide list.
    QCOMPARE(contents(systemFile), systemList);
    // The memory is cleared even when the remembered editor is not installed, because its id has
    // by now been written to the user's file.
    QCOMPARE(remembered(markdownKey), std::nullopt);

    // Switched on again, Quillmere is the default whatever was written to hand it over.
    {
        StdoutCapture out;
        done = DAR::registerFor(QStringLiteral("md"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .md\n"));
    }
    QVERIFY(done);
    QVERIFY(DAR::isRegistered(QStringLiteral("md")));
    // A leftover removal entry would contradict the new default. This matters for the row without
    // another application, where switching off wrote exactly these two lines.
    QVERIFY(!contents(userFile()).contains("[Removed Associations]\ntext/markdown=quillmere.desktop;"));
    QFile::remove(otherPath);
}

void TestDefaultAppRegistration::successIsReportedOnlyWhenItHappened()
{
    // A folder where our desktop file belongs: the association can be written, but the
    // desktop has no Quillmere to start.
    QVERIFY(QDir().mkpath(desktopFile()));
    QVERIFY(put(dataDirsFile(), otherEditorSystemFile));

    StdoutCapture out;
    const bool done = DAR::registerFor(QStringLiteral("md"));
    QCOMPARE(out.text(), QByteArray("Failed to set default app for .md: quillmere.desktop is not installed\n"));
    QVERIFY(!done);
    // The entry may name us, but without an installed desktop file it does not count, so the state
    // agrees with the reported failure.
    QVERIFY(!DAR::isRegistered(QStringLiteral("md")));
}

void TestDefaultAppRegistration::desktopFileFollowsTheProgram()
{
    {
        StdoutCapture out;
        DAR::registerFor(QStringLiteral("md"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .md\n"));
    }
    QCOMPARE(contents(desktopFile()), ourDesktopFile());
    // One field code: the files go once, and the action takes none.
    QCOMPARE(contents(desktopFile()).count("%F"), 1);
    // A relative path in Exec would depend on the folder the desktop starts programs from, so the
    // path written there has to be absolute.
    QVERIFY(QDir::isAbsolutePath(QCoreApplication::applicationFilePath()));

    // The user's own changes stay while the file starts this program.
    const QByteArray edited = "[Desktop Entry]\nType=Application\nName=Mine\nExec="
        + DAR::desktopExecValue(QCoreApplication::applicationFilePath()).toUtf8()
        + "\nMimeType=text/markdown;text/plain;\n";
    QVERIFY(put(desktopFile(), edited));
    {
        StdoutCapture out;
        DAR::registerFor(QStringLiteral("txt"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .txt\n"));
    }
    QCOMPARE(contents(desktopFile()), edited);
    // Returns true when there is nothing to do as well; the comparison that follows is what shows
    // the file was left alone.
    QVERIFY(DAR::refreshDesktopFile());
    QCOMPARE(contents(desktopFile()), edited);
    // A link to this program starts this program too.
    const QString link = TestEnvironment::root() + QStringLiteral("/bin/quillmere-link");
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    QVERIFY(QFile::link(QCoreApplication::applicationFilePath(), link));
    // The path in this Exec line is not the program's own path, so the file can be kept only if
    // the link is followed to its target.
    const QByteArray linked = "[Desktop Entry]\nType=Application\nName=Linked\nExec=" + link.toUtf8() + " %F\n";
    QVERIFY(put(desktopFile(), linked));
    QVERIFY(DAR::refreshDesktopFile());
    QCOMPARE(contents(desktopFile()), linked);

    // A file that starts another program (this one was moved) is written anew, when
    // registering and at start-up.
    const QByteArray moved = "[Desktop Entry]\nType=Application\nName=Quillmere\nExec=/opt/old/quillmere %F\n";
    QVERIFY(put(desktopFile(), moved));
    {
        StdoutCapture out;
        DAR::registerFor(QStringLiteral("txt"));
        QCOMPARE(out.text(), QByteArray("Successfully registered Quillmere as default app for .txt\n"));
    }
    QCOMPARE(contents(desktopFile()), ourDesktopFile());
    // Put back to the old program because the registration above already repaired it; this time
    // the start-up refresh has to do so.
    QVERIFY(put(desktopFile(), moved));
    QVERIFY(DAR::refreshDesktopFile());
    QCOMPARE(contents(desktopFile()), ourDesktopFile());

    // Start-up never installs a file that is not there.
    QVERIFY(QFile::remove(desktopFile()));
    // An absent file is no error, but it is not created either: installing is left to
    // registerFor().
    QVERIFY(DAR::refreshDesktopFile());
    QVERIFY(!QFileInfo::exists(desktopFile()));
}

// Expected values carry two layers of escaping. Inside the quotes a double quote, backtick, dollar
// sign or backslash gets a backslash, and then each backslash is doubled because the value is
// itself an escaped string. The C++ literals double them once more.
void TestDefaultAppRegistration::desktopExecValueQuotesAsDesktopEntriesRequire_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << u"/usr/bin/quillmere"_qs << u"/usr/bin/quillmere %F"_qs;
    // A single percent sign would start a field code like the %F at the end, so it is doubled. It
    // needs no quotes by itself.
    QTest::newRow("percent") << u"/opt/100%/q"_qs << u"/opt/100%%/q %F"_qs;
    QTest::newRow("space") << u"/opt/my apps/q"_qs << u"\"/opt/my apps/q\" %F"_qs;
    // Needs the surrounding quotes but no backslash, unlike the double quote in the next row.
    QTest::newRow("single quote") << u"/opt/it's/q"_qs << u"\"/opt/it's/q\" %F"_qs;
    QTest::newRow("double quote") << u"/opt/a\"b/q"_qs << u"\"/opt/a\\\\\"b/q\" %F"_qs;
    QTest::newRow("dollar") << u"/opt/$x/q"_qs << u"\"/opt/\\\\$x/q\" %F"_qs;
    QTest::newRow("backtick") << u"/opt/`x`/q"_qs << u"\"/opt/\\\\`x\\\\`/q\" %F"_qs;
    // One backslash in the path becomes two by quoting and four by string escaping, which takes
    // eight in this literal.
    QTest::newRow("backslash") << u"/opt/a\\b/q"_qs << u"\"/opt/a\\\\\\\\b/q\" %F"_qs;
    // The tab passes through the string layer alone, so it becomes one backslash and a t, while
    // the percent sign is doubled inside quotes too.
    QTest::newRow("tab and percent in quotes") << u"/opt/a\tb%/q"_qs << u"\"/opt/a\\tb%%/q\" %F"_qs;
}

void TestDefaultAppRegistration::desktopExecValueQuotesAsDesktopEntriesRequire()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    QCOMPARE(DAR::desktopExecValue(path), value);
}

void TestDefaultAppRegistration::execValueNamesTheProgram()
{
    QFETCH(QString, path);
    QFETCH(QString, value);
    // Undoing both layers must give the exact path, without the quotes and without the trailing
    // %F.
    QCOMPARE(DAR::programOfExecValue(value), std::optional<QString>(path));
}

void TestDefaultAppRegistration::handlerFollowsTheLookupOrder_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("gnomeUser");
    QTest::addColumn<QByteArray>("configDirs");
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("dataDirs");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QString>("handler"); // null: none

    const QByteArray none;
    // Each list names a second installed application after the wanted one, so a lookup that did
    // not take the first entry would be noticed.
    auto names = [](const char* id) {
        return QByteArray("[Default Applications]\ntext/markdown=") + id + ";other.desktop;\n";
    };
    QTest::newRow("system data folder only")
        << none << none << none << none << names("othereditor.desktop") << none << u"othereditor.desktop"_qs;
    QTest::newRow("user file without the type falls through")
        << QByteArray("[Default Applications]\ntext/html=a.desktop;\n[Added Associations]\ntext/markdown=b.desktop;\n")
        << none << none << none << names("othereditor.desktop") << none << u"othereditor.desktop"_qs;
    // An entry with nothing but spaces and a separator names no application, so the search goes on
    // to the next file instead of ending without a handler.
    QTest::newRow("empty entry falls through")
        << QByteArray("[Default Applications]\ntext/markdown= ; \n") << none << none << none
        << names("othereditor.desktop") << none << u"othereditor.desktop"_qs;
    // Three later files name other applications, so the result shows that the user's file wins
    // over them. The next rows leave out the earlier files one by one to fix the rest of the
    // order.
    QTest::newRow("user file first") << names("user.desktop") << none << names("config.desktop")
                                     << names("datahome.desktop") << names("system.desktop") << none
                                     << u"user.desktop"_qs;
    QTest::newRow("config folders before the data home")
        << none << none << names("config.desktop") << names("datahome.desktop") << names("system.desktop") << none
        << u"config.desktop"_qs;
    QTest::newRow("data home before system data folders") << none << none << none << names("datahome.desktop")
                                                          << names("system.desktop") << none << u"datahome.desktop"_qs;
    // The variable holds a list separated by colons. X-Test has no file of its own, so the search
    // moves on to GNOME, whose list precedes the user's plain one.
    QTest::newRow("desktop-specific file first") << names("user.desktop") << names("gnome.desktop") << none << none
                                                 << none << QByteArray("X-Test:GNOME") << u"gnome.desktop"_qs;
    QTest::newRow("other desktop's file ignored") << names("user.desktop") << names("gnome.desktop") << none << none
                                                  << none << QByteArray("KDE") << u"user.desktop"_qs;
    QTest::newRow("no file names the type") << none << none << none << none << none << none << QString();
}

void TestDefaultAppRegistration::handlerFollowsTheLookupOrder()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, gnomeUser);
    QFETCH(QByteArray, configDirs);
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, dataDirs);
    QFETCH(QByteArray, desktop);
    QFETCH(QString, handler);
    QVERIFY(put(userFile(), user));
    QVERIFY(put(gnomeUserFile(), gnomeUser));
    QVERIFY(put(configDirsFile(), configDirs));
    QVERIFY(put(dataHomeFile(), dataHome));
    QVERIFY(put(dataDirsFile(), dataDirs));
    // A null column leaves the variable unset, as init() left it.
    if (!desktop.isNull())
        qputenv("XDG_CURRENT_DESKTOP", desktop);

    QCOMPARE(DAR::currentHandler(QStringLiteral("md")),
             handler.isNull() ? std::nullopt : std::optional<QString>(handler));
    // The lists in this table do not name text/plain, so an answer for .txt would mean that types
    // were mixed up.
    QCOMPARE(DAR::currentHandler(QStringLiteral("txt")), std::nullopt);
}

void TestDefaultAppRegistration::validDesktopIds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"othereditor.desktop"_qs << true;
    QTest::newRow("reverse domain") << u"org.example.Editor.desktop"_qs << true;
    // Desktop ids stand for a subfolder with a dash in place of the slash, so a dash is allowed
    // while a path is not.
    QTest::newRow("subfolder id") << u"kde-kate.desktop"_qs << true;
    QTest::newRow("no suffix") << u"othereditor"_qs << false;
    QTest::newRow("suffix alone") << u".desktop"_qs << false;
    QTest::newRow("empty") << u""_qs << false;
    QTest::newRow("path") << u"/usr/share/applications/x.desktop"_qs << false;
    QTest::newRow("URL") << u"file:///usr/share/applications/x.desktop"_qs << false;
    // A semicolon would split the id into two entries when written to a list, and a line break
    // would end the line.
    QTest::newRow("list separator") << u"a;b.desktop"_qs << false;
    QTest::newRow("newline") << u"a\nb.desktop"_qs << false;
    // The suffix is compared with regard to case.
    QTest::newRow("upper-case suffix") << u"x.DESKTOP"_qs << false;
}

void TestDefaultAppRegistration::validDesktopIds()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(DAR::isValidDesktopId(text), valid);
}

void TestDefaultAppRegistration::startupDecision_data()
{
    QTest::addColumn<bool>("wish");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("registerAgain");
    QTest::addColumn<bool>("turnSettingOn");
    // Compares the user's setting (wish) with the actual state. If the setting is on but the
    // association is gone, the program registers again; if the association exists without the
    // setting, the setting follows it. The two actions are never asked for together.
    QTest::newRow("wish without registration: register") << true << false << true << false;
    QTest::newRow("registration without wish: wish on") << false << true << false << true;
    QTest::newRow("both: nothing") << true << true << false << false;
    QTest::newRow("neither: nothing") << false << false << false << false;
}

void TestDefaultAppRegistration::startupDecision()
{
    QFETCH(bool, wish);
    QFETCH(bool, registered);
    QFETCH(bool, registerAgain);
    QFETCH(bool, turnSettingOn);
    const DAR::StartupAction action = DAR::startupAction(wish, registered);
    QCOMPARE(action.registerAgain, registerAgain);
    QCOMPARE(action.turnSettingOn, turnSettingOn);
}

void TestDefaultAppRegistration::currentRegistrationsReportsBothTypes()
{
    // Written first, because an association with us counts only while our desktop file is
    // installed.
    QVERIFY(put(desktopFile(), ourDesktopFile()));
    QVERIFY(
        put(userFile(), "[Default Applications]\ntext/plain=quillmere.desktop;\ntext/markdown=othereditor.desktop;\n"));
    // The first value stands for .md and the second for .txt: the file gives text/plain to us and
    // text/markdown to the other editor, hence false and true.
    QCOMPARE(DAR::currentRegistrations(), qMakePair(false, true));
    QVERIFY(put(userFile(), "[Default Applications]\ntext/markdown=quillmere.desktop;\n"));
    // The opposite case. The new file no longer mentions text/plain, so .txt is not ours even
    // though it was a moment ago; the state is read anew on each call.
    QCOMPARE(DAR::currentRegistrations(), qMakePair(true, false));
}

QUILLMERE_TEST_GUILESS_MAIN(TestDefaultAppRegistration)
} // namespace tst_defaultappregistration
#include "tst_defaultappregistration.moc"
