#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "foundation/isolatedtext.h"
#include "boundedchild.h"
#include "foundation/boundedfilereader.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "testregistry.h"
#include "workspace/workspaceviewmodel.h"

namespace tst_endlessfiles {

using namespace Qt::StringLiterals;

// A file that calls itself regular and never ends (/proc/self/pagemap reports size 0),
// opened as a document or reached as a note through a link, is read only up to the
// document limit: the window says which file it was, and the other tabs keep their
// unsaved edits. Each case runs in a child whose address space the kernel bounds.
class TestEndlessFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TestEnvironment::isolate();
        L10n::setOverrideLanguage(AppLanguage::en);
    }

    void endlessFile_data()
    {
        QTest::addColumn<bool>("throughLink");
        QTest::newRow("opened itself") << false;
        QTest::newRow("a note linked to it") << true;
    }
    void endlessFile()
    {
        QFETCH(bool, throughLink);
        const QString pagemap = u"/proc/self/pagemap"_s;
        if (!QFileInfo(pagemap).isReadable())
            QSKIP("/proc/self/pagemap is not there to read");
        QTemporaryDir dir;
        const QString edited = dir.filePath(u"Edited.md"_s);
        QVERIFY(TestFiles::writeFile(edited, "saved text\n"));
        QString path = pagemap;
        if (throughLink) {
            path = dir.filePath(u"Endless.md"_s);
            QVERIFY(QFile::link(pagemap, path));
        }
        const auto open = [&] {
            WorkspaceViewModel model;
            model.loadDocument(edited);
            model.updateContent(u"unsaved edit\n"_s);
            const bool loaded = model.loadDocument(path);
            const QString message = model.errorMessage().value_or(QString());
            const bool named = IsolatedText::plain(message).contains(QFileInfo(path).fileName())
                && message.contains(BoundedFileReader::limitText(BoundedFileReader::documentLimit));
            const bool kept = model.openTabs().size() == 1 && model.document()->content() == u"unsaved edit\n"_s
                && model.document()->isModified();
            if (loaded || !named || !kept)
                fprintf(stderr, "loaded %d, message \"%s\", tabs %d\n", int(loaded), qPrintable(message),
                        int(model.openTabs().size()));
            return !loaded && named && kept;
        };
        // Room for the limit's bytes and the buffer's growth, and no more than that.
        const BoundedChild::Outcome outcome = BoundedChild::run(BoundedFileReader::documentLimit * 5 / 2, 120, open);
        QVERIFY2(outcome.passed, qPrintable(outcome.description));
    }
};

QUILLMERE_TEST_MAIN(TestEndlessFiles)
} // namespace tst_endlessfiles
#include "tst_endlessfiles.moc"
