/*
 * Calls the library's C interface inside the test's own process and takes the results apart again.
 * An export's bytes go either straight to zipEntries or, through writeTemporary, into a file that
 * the PDF helpers give to pdfinfo and pdftotext. Helpers that prepare input stop the program when
 * a file is missing or cannot be written. Those that read results return an empty value, 0 or -1
 * instead, so a test should ask installed() first to tell a missing program from a bad export.
 */
#pragma once

// What the conversion library's export tests share: exports of Markdown, the fixtures, the
// tools that read an export back, and long texts.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "limitedconversion.h"
#include "mdfmt.h"

#include <zip.h>

#include <thread>
#include <tuple>

namespace mdfmtexportfixture {

struct ExportResult {
    int status = -1;
    QByteArray bytes;
};

// The exported buffer belongs to the library, so it is copied and then handed back through
// mdfmt_free_bytes, while the document is freed whatever the status. The Markdown crosses as a C
// string, so a zero byte inside it would end the text there.
inline ExportResult exportMarkdown(const QByteArray& markdown, uint8_t format)
{
    const uint64_t handle = mdfmt_document_create(markdown.constData());
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    ExportResult result;
    result.status = mdfmt_document_export(handle, format, &bytes, &length);
    // The pointer is tested, not the length, because a buffer of zero length must be handed back
    // too.
    if (bytes) {
        result.bytes = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(length));
        mdfmt_free_bytes(bytes, length);
    }
    mdfmt_document_free(handle);
    return result;
}

inline QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(MDFMT_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

inline bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work only when its result becomes a QString, so this otherwise unused
    // variable is what makes hasError() meaningful.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Runs a checker program on a file and returns what it printed; null when the program
// is not installed or fails.
inline QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // No deadline of its own: a loaded machine reads a PDF of 35,000 pages slowly, and
    // ctest bounds the whole test.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

inline bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Opening with ZIP_CHECKCONS fails on an archive whose headers disagree, and the map then comes
// back empty. The source reads the caller's bytes without copying them, so the archive must stay
// alive until the discard. Should two entries share a name, the later one replaces the earlier.
inline QMap<QByteArray, QByteArray> zipEntries(const QByteArray& archive)
{
    QMap<QByteArray, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // libzip takes over the source only when the open succeeds; after a failed open it is
        // still ours to free.
        if (source)
            zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        QByteArray content(qsizetype(stat.size), '\0');
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries.insert(stat.name, content);
    }
    // Nothing was changed, so the archive is discarded instead of written back; this releases the
    // source as well.
    zip_discard(zip);
    return entries;
}

// The file is closed on return, so its bytes are on disk before another program opens the path. It
// lasts as long as the caller's directory object.
inline QString writeTemporary(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Numbers are padded to four digits, so paragraph 7 reads "Paragraph 0007 ", the form
// paragraphsOnPage counts. From 10000 on there are five digits and that pattern no longer matches.
inline QByteArray longText(int paragraphs)
{
    QByteArray text = "# Long export\n\n";
    for (int i = 1; i <= paragraphs; ++i)
        text += "Paragraph " + QByteArray::number(i).rightJustified(4, '0') + " of the long export text.\n\n";
    return text;
}

// Gives 0 both for a page without such paragraphs and when pdftotext is missing or fails.
inline int paragraphsOnPage(const QString& pdf, int page)
{
    const QString text = QString::fromUtf8(run(QStringLiteral("pdftotext"),
                                               {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                                QString::number(page), pdf, QStringLiteral("-")}));
    static const QRegularExpression paragraph(QStringLiteral("Paragraph \\d{4} "));
    return int(text.count(paragraph));
}

inline int pageCount(const QString& pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The height in pixels (96 per inch) of a page's text area: the page less its margins of
// 22 mm at top and bottom.
inline double textHeightPixels(const QString& pdf)
{
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("^Page size:\\s+[\\d.]+ x ([\\d.]+) pts"),
                                                            QRegularExpression::MultilineOption)
                                             .match(info);
    // For A4, 841.89 points are 11.693 inches; less 44 mm, or 1.732 inches, that leaves 9.961
    // inches, about 956 pixels. US Letter, 792 points high, gives about 890. Without a readable
    // size the result is 0.
    return size.hasMatch() ? (size.captured(1).toDouble() / 72.0 - 44.0 / 25.4) * 96.0 : 0.0;
}

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The data URL carries the picture itself, so Markdown that uses it depends on no file or server.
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

// Printed output uses US Letter where the system locale measures in US units, else A4.
inline bool usPaper()
{
    // The British imperial system is a separate value in Qt and counts as A4 here.
    return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
}

} // namespace mdfmtexportfixture
