#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "pdfexportroads.h"
#include "pdfglyphs.h"
#include "testenvironment.h"
#include "testregistry.h"

#include <algorithm>

namespace tst_pdftables {

// Tables in PDF, in either direction, read back by poppler and MuPDF: each cell holds its
// own text, and pdftotext reads a table a row at a time whether or not a cell is empty.
namespace {

using namespace Qt::StringLiterals;

QStringList wordsOf(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

} // namespace

class TestPdfTables : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfTableCellsPrintTheirOwnText_data();
    void pdfTableCellsPrintTheirOwnText();

private:
    QTemporaryDir m_dir;
};

void TestPdfTables::initTestCase()
{
    TestEnvironment::isolate();
    MdfmtBridge::setLibrarySearchPathsForTesting({});
    QVERIFY(MdfmtBridge::shared().isLibraryLoaded());
    QVERIFY(m_dir.isValid());
}

void TestPdfTables::pdfTableCellsPrintTheirOwnText_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("markdown");
    const struct {
        const char* name;
        QString markdown;
    } tables[] = {
        {"Hebrew, an empty last cell", u"| שם | א |\n|---|---|\n| שורה | |\n"_s},
        {"Hebrew, empty cells in four columns",
         u"| שם | תפקיד | משימה | סטטוס |\n|---|---|---|---|\n| דנה | מנהלת | תכנון | בוצע |\n"
         u"| יוסי | | בדיקות | בתהליך |\n| מיכל | מפתחת | | ממתין |\n| רון | מעצב | עיצוב | |\n"_s},
        {"Arabic, an empty first cell", u"| الاسم | الدور | المهمة |\n|---|---|---|\n| | مدير | خطة |\n| سارة | محلل | |\n"_s},
        {"Persian, an empty header cell", u"| نام | | وضعیت |\n|---|---|---|\n| مریم | مدیر | انجام‌شده |\n"_s},
        {"Latin, empty cells", u"| Name | Role | State |\n|---|---|---|\n| Ahmed | | Done |\n| | Designer | |\n"_s},
        // Latin words and numbers side by side in cells of a right-to-left row, an empty
        // cell in three of its rows and a cell that runs over two lines.
        {"Hebrew with Latin words and numbers",
         u"| הפצה | גרסה | מצב | הערות |\n|---|---|---|---|\n| Debian | 12 | נתמכת ✅ | |\n"
         u"| Fedora | 40 | נתמכת ✅ | נדרשת חבילה נוספת שאינה מותקנת כברירת מחדל ברוב ההתקנות הרגילות של ההפצה |\n"
         u"| Ubuntu | 24.04 | | בבדיקה |\n| openSUSE | | ניסיונית 🧪 | דרך מאגר הקהילה |\n"_s},
        {"Arabic with code and Latin words", u"| الأمر | الوظيفة | مثال |\n|---|---|---|\n| `git init` | إنشاء مستودع جديد | |\n"
                                              u"| `git add` | إضافة الملفات | `git add .` |\n| `git log` | عرض السجل | |\n"_s},
        // No cell is empty, but the header's cells stood centred over cells that start at
        // their text's edge.
        {"Hebrew, a header over longer cells",
         u"| שם | תיאור ארוך של המשימה | סטטוס |\n|---|---|---|\n| דנה כהן מהצוות | תכנון הגרסה הבאה של התוכנה | הושלם בהצלחה |\n"
         u"| יוסי לוי | בדיקות | בתהליך עבודה ארוך |\n"_s},
        {"Latin, a header over longer cells",
         u"| Name | Long description of the task | State |\n|---|---|---|\n| Dana Cohen of the team | Planning the next release | Done well |\n"
         u"| Yossi | Tests | In progress for long |\n"_s},
    };
    for (const auto& [road, roadName] :
         {std::pair{Road::libraryPDF, "PDF of the export panel"}, std::pair{Road::printablePDF, "printable PDF"}})
        for (const auto& table : tables)
            QTest::addRow("%s: %s", roadName, table.name) << road << table.markdown;
}

void TestPdfTables::pdfTableCellsPrintTheirOwnText()
{
    // Each cell prints its own text, an empty cell nothing: the words on the page are the
    // words of the HTML export's cells, each as often, in both readers.
    QFETCH(Road, road);
    QFETCH(QString, markdown);
    if (!PdfGlyphs::toolsInstalled())
        QSKIP("poppler-utils (pdftotext) are not installed");
    const auto html = MdfmtBridge::shared().exportDocument(ExportSource::fromDocument(markdown, u"note"_s),
                                                           MdfmtBridge::ExportFormat::html);
    QVERIFY(html);
    QString cells = QString::fromUtf8(*html);
    cells = cells.mid(cells.indexOf(u"<body>"_s)).remove(QRegularExpression(u"<[^>]*>"_s));
    // The cells' words in the order the HTML holds them: row after row, each row's cells
    // in the order written.
    const QStringList inOrder = wordsOf(cells);
    QStringList expected = inOrder;
    std::sort(expected.begin(), expected.end());
    QVERIFY(!expected.isEmpty());

    const QString pdf = m_dir.filePath(u"table-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".pdf"_s);
    QVERIFY(writePdf(road, markdown, pdf));
    // pdftotext reads the table a row at a time, each row's cells in their order.
    const QString text = PdfGlyphs::text(pdf);
    QCOMPARE(wordsOf(text), inOrder);
    QStringList poppler = wordsOf(text);
    std::sort(poppler.begin(), poppler.end());
    QCOMPARE(poppler, expected);
    if (const std::optional<QString> text = PdfGlyphs::mupdfText(pdf)) {
        QStringList mupdf = wordsOf(*text);
        std::sort(mupdf.begin(), mupdf.end());
        // A cell that ends in an emoji ("ניסיונית 🧪") reads apart from the next cell's
        // last word, whose letters are drawn just before the emoji.
        QCOMPARE(mupdf, expected);
    }
}

QUILLMERE_TEST_MAIN(TestPdfTables)
} // namespace tst_pdftables
#include "tst_pdftables.moc"
