#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include "app/aboutbox.h"
#include "app/filedialoglocalizer.h"
#include "settings/applanguage.h"
#include "settings/l10n.h"
#include "settings/qtstandardtexts.h"
#include "testenvironment.h"
#include "testregistry.h"

namespace tst_interfacetextsfit {

using namespace Qt::StringLiterals;

// Windows whose titles and columns are sized by Qt, at their first size, in each of the
// interface languages: Qt's file dialog writes its list in the interface language and
// shows every column title whole; the About box is wide enough for its title.
class TestInterfaceTextsFit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void fileDialogInTheInterfaceLanguage_data();
    void fileDialogInTheInterfaceLanguage();
    void fileDialogSidebarWholeAfterASwitch_data();
    void fileDialogSidebarWholeAfterASwitch();
    void aboutBoxHoldsItsTitle_data();
    void aboutBoxHoldsItsTitle();

private:
    void languages();
    QTemporaryDir m_folder;
};

void TestInterfaceTextsFit::initTestCase()
{
    TestEnvironment::isolate();
    QtStandardTexts::follow();
    FileDialogLocalizer::install();
    QVERIFY(m_folder.isValid());
    QVERIFY(QDir(m_folder.path()).mkdir(u"Ordner"_s));
    QFile note(m_folder.filePath(u"note.md"_s));
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.write(QByteArray(5000, 'x'));
    note.close();
    for (const QString& name : {u"report.docx"_s, u"scan.pdf"_s}) {
        QFile file(m_folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

void TestInterfaceTextsFit::cleanup()
{
    L10n::setOverrideLanguage(AppLanguage::en);
}

void TestInterfaceTextsFit::languages()
{
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("folder"); // Qt's word for a folder in that language
    // The kinds of a note, a Word document and a file of a kind the program has no name
    // for, in that language.
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("de") << AppLanguage::de << u"Ordner"_s
                        << QStringList{u"Markdown-Dokument"_s, u"Word-Dokument"_s, u"PDF-Datei"_s};
    QTest::newRow("en") << AppLanguage::en << u"Folder"_s
                        << QStringList{u"Markdown document"_s, u"Word document"_s, u"PDF file"_s};
    QTest::newRow("fr") << AppLanguage::fr << u"Dossier"_s
                        << QStringList{u"Document Markdown"_s, u"Document Word"_s, u"Fichier PDF"_s};
    QTest::newRow("es") << AppLanguage::es << u"Carpeta"_s
                        << QStringList{u"Documento Markdown"_s, u"Documento de Word"_s, u"Archivo PDF"_s};
    QTest::newRow("ru") << AppLanguage::ru << u"Папка"_s
                        << QStringList{u"Документ Markdown"_s, u"Документ Word"_s, u"Файл PDF"_s};
    QTest::newRow("it") << AppLanguage::it << u"Cartella"_s
                        << QStringList{u"Documento Markdown"_s, u"Documento Word"_s, u"File PDF"_s};
}

void TestInterfaceTextsFit::fileDialogInTheInterfaceLanguage_data()
{
    languages();
}

void TestInterfaceTextsFit::fileDialogInTheInterfaceLanguage()
{
    QFETCH(AppLanguage, language);
    QFETCH(QString, folder);
    QFETCH(QStringList, kinds);
    L10n::setOverrideLanguage(language);
    QFileDialog dialog(nullptr, QString(), m_folder.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = dialog.findChild<QTreeView*>(u"treeView"_s);
    QVERIFY(list);
    QAbstractItemModel* shown = list->model();
    const auto row = [&](const QString& name) -> int {
        const QModelIndex root = list->rootIndex();
        for (int i = 0; i < shown->rowCount(root); ++i)
            if (shown->index(i, 0, root).data().toString() == name)
                return i;
        return -1;
    };
    QTRY_VERIFY(row(u"note.md"_s) >= 0 && row(u"Ordner"_s) >= 0 && row(u"scan.pdf"_s) >= 0);
    const QModelIndex root = list->rootIndex();
    const QLocale locale(rawValue(language));
    // The folder's kind, the note's size and date as the language writes them.
    QTRY_COMPARE(shown->index(row(u"Ordner"_s), 2, root).data().toString(), folder);
    // The files' kinds in the language, not the desktop's.
    QCOMPARE(shown->index(row(u"note.md"_s), 2, root).data().toString(), kinds.at(0));
    QCOMPARE(shown->index(row(u"report.docx"_s), 2, root).data().toString(), kinds.at(1));
    QCOMPARE(shown->index(row(u"scan.pdf"_s), 2, root).data().toString(), kinds.at(2));
    QCOMPARE(shown->index(row(u"note.md"_s), 1, root).data().toString(), locale.formattedDataSize(5000));
    const QDateTime modified = QFileInfo(m_folder.filePath(u"note.md"_s)).lastModified();
    QCOMPARE(shown->index(row(u"note.md"_s), 3, root).data().toString(), locale.toString(modified, QLocale::ShortFormat));
    // Every column title, and the note's date and the folder's kind, whole.
    QHeaderView* header = list->header();
    for (int column = 0; column < header->count(); ++column) {
        const QString title = shown->headerData(column, Qt::Horizontal).toString();
        QVERIFY2(header->sectionSize(column) >= header->fontMetrics().horizontalAdvance(title) + 16,
                 qPrintable(title));
    }
    const QFontMetrics cells = list->fontMetrics();
    QVERIFY(header->sectionSize(3) >= cells.horizontalAdvance(shown->index(row(u"note.md"_s), 3, root).data().toString()));
    QVERIFY(header->sectionSize(2) >= cells.horizontalAdvance(folder));
    QVERIFY(header->sectionSize(2) >= cells.horizontalAdvance(shown->index(row(u"note.md"_s), 2, root).data().toString()));
    // Room is left for names.
    QVERIFY(header->sectionSize(0) >= cells.horizontalAdvance(u"a-name-of-some-length.md"_s));
}

void TestInterfaceTextsFit::fileDialogSidebarWholeAfterASwitch_data()
{
    languages();
}

// The places beside the list ("Ordinateur", "Компьютер") are whole in a dialog opened
// after a language switch, though Qt gives it the sidebar's width of the last dialog,
// opened in another language.
void TestInterfaceTextsFit::fileDialogSidebarWholeAfterASwitch()
{
    QFETCH(AppLanguage, language);
    const auto open = [this](QFileDialog& dialog) {
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setDirectory(m_folder.path());
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    };
    L10n::setOverrideLanguage(language == AppLanguage::en ? AppLanguage::de : AppLanguage::en);
    {
        QFileDialog first;
        QVERIFY(open(first));
        // Narrowed as a user may leave it; Qt keeps the width for the next dialog.
        auto* splitter = first.findChild<QSplitter*>(u"splitter"_s);
        QVERIFY(splitter);
        const QList<int> sizes = splitter->sizes();
        splitter->setSizes({1, sizes[0] + sizes[1] - 1});
    }
    L10n::setOverrideLanguage(language);
    QFileDialog dialog;
    QVERIFY(open(dialog));
    auto* sidebar = dialog.findChild<QListView*>(u"sidebar"_s);
    QVERIFY(sidebar && sidebar->model());
    QVERIFY(sidebar->model()->rowCount() > 0);
    const QFontMetrics metrics = sidebar->fontMetrics();
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
        const QModelIndex index = sidebar->model()->index(row, 0);
        const QString text = index.data().toString();
        // The icon and the text with the margins a row keeps around each (three pixels
        // at either side of each), inside the sidebar's visible width.
        const int needed = sidebar->iconSize().width() + 12 + metrics.horizontalAdvance(text);
        QVERIFY2(sidebar->viewport()->width() >= needed,
                 qPrintable(u"%1: %2 < %3"_s.arg(text).arg(sidebar->viewport()->width()).arg(needed)));
    }
    // The list of files keeps the most of the width.
    auto* list = dialog.findChild<QTreeView*>(u"treeView"_s);
    QVERIFY(list->width() > sidebar->width());
}

void TestInterfaceTextsFit::aboutBoxHoldsItsTitle_data()
{
    languages();
}

void TestInterfaceTextsFit::aboutBoxHoldsItsTitle()
{
    QFETCH(AppLanguage, language);
    L10n::setOverrideLanguage(language);
    const std::unique_ptr<QMessageBox> box = AboutBox::create(nullptr);
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // A window manager's title bar holds the title, in a bold face, beside its buttons.
    QFont bold = box->font();
    bold.setBold(true);
    QVERIFY2(box->width() >= QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 120,
             qPrintable(box->windowTitle()));
    QVERIFY(box->informativeText().contains(L10n::f(u"app.about.version"_s, {u"1"_s}).section(u' ', 0, 0)));
}

QUILLMERE_TEST_MAIN(TestInterfaceTextsFit)
} // namespace tst_interfacetextsfit
#include "tst_interfacetextsfit.moc"
