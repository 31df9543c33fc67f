/*
 * Runs the Poppler command line tools on PDF files on disk and reads numbers, words and places out
 * of what they print. The readers go through run(), which answers a failure with empty bytes, so a
 * broken PDF or a missing tool shows up as -1, 0 or an empty result in the reader that asked.
 * Other functions make the input: Markdown of a chosen length or variety, a small picture, and
 * files of the fixture folder. The test class at the end holds the set-up that keeps tests apart
 * from one another.
 */
#pragma once

// What the tests of the PDF export service share: the library loaded at run time, the
// exports' settings, and readers of the pages a PDF holds.

#include <QBuffer>
#include <QGuiApplication>
#include <QPalette>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include "conversion/mdfmt/htmlpieces.h"
#include "conversion/mdfmt/pdfrenderer.h"
#include "conversion/exportprogress.h"
#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "conversion/previewhtmlrenderer.h"
#include "foundation/keyvaluestore.h"
#include "limitedconversion.h"
#include "pdfexportroads.h"
#include "pdfglyphs.h"
#include "settings/appsettings.h"
#include "settings/editortemplate.h"
#include "settings/l10n.h"
#include "testenvironment.h"
#include <dlfcn.h>
#include <cmath>
#include <limits>
#include <thread>

namespace pdfexportservicefixture {

inline bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// All three tools must be on the search path; a partial installation counts as none.
inline bool popplerInstalled()
{
    return installed(QStringLiteral("pdfinfo")) && installed(QStringLiteral("pdftotext"))
        && installed(QStringLiteral("pdfimages"));
}

// Empty bytes can mean a failure or a program that printed nothing, and the caller can't tell
// which. What the program writes to standard error is not returned.
inline QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // The wait ends after two minutes, and it also reports false when the program could not be
    // started.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // qFatal ends the whole test program, so callers needn't check anything. The file is closed,
    // and its buffer written out, when the function returns.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

inline QString pdfInfo(const QString& pdf)
{
    return QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
}

inline int pageCount(const QString& pdf)
{
    // With the multiline option ^ and $ match at line ends, so the count is found in the middle of
    // pdfinfo's report: "Pages:   12" gives 12.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = pages.match(pdfInfo(pdf));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

inline QByteArray pageText(const QString& pdf, int page)
{
    // Pages count from 1. The same number as first and last page limits the output to that page,
    // and "-" sends it to standard output.
    return run(QStringLiteral("pdftotext"),
               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), pdf,
                QStringLiteral("-")});
}

inline QString longText(int paragraphs)
{
    QString text = QStringLiteral("# Long export\n\n");
    // Numbers are padded to four digits, so the seventh paragraph reads "Paragraph 0007".
    // paragraphsOnPage() looks for exactly four digits and a space, which holds up to 9999
    // paragraphs.
    for (int i = 1; i <= paragraphs; ++i)
        text += QStringLiteral("Paragraph %1 of the long export text.\n\n").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

inline int paragraphsOnPage(const QString& pdf, int page)
{
    static const QRegularExpression paragraph(QStringLiteral("Paragraph \\d{4} "));
    return int(QString::fromUtf8(pageText(pdf, page)).count(paragraph));
}

inline QByteArray fixture(const QString& name)
{
    // MDFMT_FIXTURES has to be a string literal, because the compiler joins it with the "/" beside
    // it.
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline int fakeCounter(const char* name)
{
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking for a
    // counter never loads it. The result is -1 when it isn't loaded or has no such function. A
    // handle obtained here adds a reference, which dlclose gives back.
    void* handle = ::dlopen(FAKE_MDFMT_DIR "/libmdfmt.so", RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    auto* counter = reinterpret_cast<int (*)()>(::dlsym(handle, name));
    const int value = counter ? counter() : -1;
    ::dlclose(handle);
    return value;
}

inline QByteArray pngDataUrl()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + png.toBase64();
}

// An inch is 72 points or 25.4 millimetres, so a millimetre is about 2.835 points.
constexpr double pointsPerMillimetre = 72.0 / 25.4;

// The height in pixels (96 per inch) of a page's text area: the page less its margins.
inline double textHeightPixels(const QString& pdf)
{
    static const QRegularExpression size(QStringLiteral("^Page size:\\s+[\\d.]+ x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = size.match(pdfInfo(pdf));
    // Takes a margin of 22 mm off the top and the bottom, then turns points into pixels. An A4
    // page of 841.89 points loses 124.72, and the remaining 717.17 points make about 956 pixels.
    // The result is 0 when pdfinfo gave no page size.
    return match.hasMatch() ? (match.captured(1).toDouble() - 2 * 22 * pointsPerMillimetre) * 96.0 / 72.0 : 0.0;
}

// The words of a PDF with their pages and places, as pdftotext finds them.
struct Word {
    // Counts from 1. The places are in points, with y growing downwards from the top of the page.
    int page = 0;
    double x = 0;
    double y = 0;
    QString text;
};

inline QList<Word> words(const QString& pdf)
{
    const QString boxes =
        QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // Matches either the start of a page or a word. The words don't name their page, so page
    // starts are counted on the way; a page match leaves the first group empty, which is how the
    // loop tells the two apart. Pages without words are counted as well.
    static const QRegularExpression item(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    QList<Word> found;
    int page = 0;
    for (const QRegularExpressionMatch& match : item.globalMatch(boxes)) {
        if (match.captured(1).isEmpty()) {
            ++page;
            continue;
        }
        found.append({page, match.captured(1).toDouble(), match.captured(2).toDouble(), match.captured(3)});
    }
    return found;
}

// A document of every kind of block, long enough for many pages.
inline QString mixedDocument()
{
    QString text = QStringLiteral("# Mixed\n\n");
    for (int i = 1; i <= 40; ++i) {
        const QString n = QString::number(i);
        text += QStringLiteral("## Section %1\n\nA paragraph %1 with enough words to wrap over more than one line "
                               "of the page, so that lines and blocks both meet the page ends.\n\n")
                    .arg(n);
        // The bare ">" line after each paragraph keeps the eight of them in one quote; an empty
        // line there would let the quote end.
        for (int quoted = 1; quoted <= 8; ++quoted)
            text += QStringLiteral("> Quoted %1, paragraph %2 of a long quote.\n>\n").arg(n).arg(quoted);
        text += QStringLiteral("\n");
        for (int item = 1; item <= 6; ++item)
            text += QStringLiteral("* tight item %1.%2\n").arg(n).arg(item);
        // The empty lines between the items make this list loose, in contrast to the tight one
        // above, and the indent of two spaces nests the middle item.
        text += QStringLiteral("\n- loose item %1\n\n  - nested item %1\n\n- loose again %1\n\n").arg(n);
        text += QStringLiteral("1. ordered %1\n2. ordered again\n\n").arg(n);
        text += QStringLiteral("| Column %1 | B |\n|---|---|\n| cell | cell |\n\nAfter the table %1.\n\n").arg(n);
        text += QStringLiteral("```\ncode line %1\nsecond line\n```\n\n---\n\n").arg(n);
    }
    return text;
}

// There is no Q_OBJECT here and the two functions are not slots, so Qt Test doesn't find them by
// itself. A derived test class has to reach them through slots of its own.
class PDFExportServiceTest : public QObject {
protected:
    void initTestCase();
    void init();
};

inline void PDFExportServiceTest::initTestCase()
{
    TestEnvironment::isolate();
}

inline void PDFExportServiceTest::init()
{
    // Clears the search paths before a test, so that paths set by an earlier one don't carry over.
    MdfmtBridge::setLibrarySearchPathsForTesting({});
}

} // namespace pdfexportservicefixture
