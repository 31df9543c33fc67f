// Runs one conversion within limits of memory and processor time that it sets on itself,
// so that tests can give hostile input to the library and its fallbacks and see how the
// conversion ends without risking their own process.
//
//   conversion_runner <operation> <input> <output> <memory MiB> <cpu seconds>
//
// Operations: docx and xlsx (the library's readers), docx-fallback (the bridge's rich-text
// reader, with the library left out), html, pdf and docx (the library's exports of a
// Markdown file), pdf-service (the printable PDF export through the bridge).
//
// The memory limit counts from what the process holds once it is ready to convert (the
// program, Qt, the library and, for PDF, the fonts); the time limit is the conversion's
// processor time. Exit codes: 0 the conversion produced output, written to <output>; 1 it
// refused (an export prints its status); 2 bad arguments or files; 3 an allocation
// failed at the memory limit. Past the time limit the process is killed by SIGXCPU.

#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"
#include "mdfmt.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>

namespace {

enum Exit { produced = 0, refused = 1, unusable = 2, outOfMemory = 3 };

std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The process's address space in bytes, from /proc.
std::optional<rlim_t> addressSpace()
{
    const std::optional<QByteArray> status = readFile(QStringLiteral("/proc/self/status"));
    if (!status)
        return std::nullopt;
    for (const QByteArray& line : status->split('\n')) {
        if (line.startsWith("VmSize:"))
            return rlim_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) * 1024;
    }
    return std::nullopt;
}

bool limit(int resource, rlim_t soft, rlim_t hard)
{
    const rlimit value{soft, hard};
    return ::setrlimit(resource, &value) == 0;
}

[[noreturn]] void memoryLimitReached()
{
    static const char message[] = "allocation failed at the memory limit\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(outOfMemory);
}

int exportMarkdown(const QByteArray& markdown, uint8_t format, const QString& output)
{
    const uint64_t document = mdfmt_document_create(markdown.constData());
    uint8_t* bytes = nullptr;
    int64_t length = 0;
    const int32_t status = mdfmt_document_export(document, format, &bytes, &length);
    mdfmt_document_free(document);
    std::printf("status %d\n", int(status));
    if (status != MDFMT_OK || !bytes)
        return refused;
    const QByteArray copy(reinterpret_cast<const char*>(bytes), qsizetype(length));
    mdfmt_free_bytes(bytes, length);
    return writeFile(output, copy) ? produced : unusable;
}

int importFile(const QString& input, bool workbook, const QString& output)
{
    const QByteArray path = QFile::encodeName(input);
    char* text =
        workbook ? mdfmt_convert_xlsx_to_markdown(path.constData()) : mdfmt_convert_docx_to_markdown(path.constData());
    if (!text)
        return refused;
    const QByteArray copy(text);
    mdfmt_free_string(text);
    return writeFile(output, copy) ? produced : unusable;
}

int run(const QString& operation, const QString& input, const QString& output)
{
    if (operation == QLatin1String("docx") || operation == QLatin1String("xlsx"))
        return importFile(input, operation == QLatin1String("xlsx"), output);
    if (operation == QLatin1String("docx-fallback")) {
        const std::optional<QString> markdown = MdfmtBridge::shared().convertDocxToMarkdown(input);
        return !markdown ? refused : writeFile(output, markdown->toUtf8()) ? produced : unusable;
    }
    const std::optional<QByteArray> markdown = readFile(input);
    if (!markdown)
        return unusable;
    if (operation == QLatin1String("html"))
        return exportMarkdown(*markdown, MDFMT_FORMAT_HTML, output);
    if (operation == QLatin1String("pdf"))
        return exportMarkdown(*markdown, MDFMT_FORMAT_PDF, output);
    if (operation == QLatin1String("docx-export"))
        return exportMarkdown(*markdown, MDFMT_FORMAT_DOCX, output);
    if (operation == QLatin1String("pdf-service")) {
        const std::optional<QByteArray> pdf = PDFExportService::exportPDF(QString::fromUtf8(*markdown));
        return !pdf ? refused : writeFile(output, *pdf) ? produced : unusable;
    }
    return unusable;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 6) {
        std::fprintf(stderr, "usage: conversion_runner <operation> <input> <output> <memory MiB> <cpu seconds>\n");
        return unusable;
    }
    const QString operation = arguments[1];
    bool memoryOk = false;
    bool cpuOk = false;
    const rlim_t memory = rlim_t(arguments[4].toULongLong(&memoryOk)) << 20;
    const rlim_t cpu = arguments[5].toULongLong(&cpuOk);
    if (!memoryOk || !cpuOk)
        return unusable;

    // Everything a conversion needs before its input is loaded now: the library (or, for
    // the fallback, its absence) and, through a small conversion of the same kind, the
    // fonts and whatever else the first use loads.
    QTemporaryDir noLibrary;
    if (operation == QLatin1String("docx-fallback"))
        MdfmtBridge::setLibrarySearchPathsForTesting({noLibrary.path()});
    MdfmtBridge::shared();
    if (operation == QLatin1String("pdf") || operation == QLatin1String("pdf-service")) {
        const QString warmUp = noLibrary.filePath(QStringLiteral("warm-up.md"));
        if (!writeFile(warmUp, "# Warm up\n\nText.\n"))
            return unusable;
        run(operation, warmUp, noLibrary.filePath(QStringLiteral("warm-up.out")));
    }

    const std::optional<rlim_t> used = addressSpace();
    if (!used || !limit(RLIMIT_AS, *used + memory, *used + memory) || !limit(RLIMIT_CPU, cpu, cpu + 5)
        || !limit(RLIMIT_CORE, 0, 0)) {
        std::fprintf(stderr, "cannot set the limits\n");
        return unusable;
    }
    std::set_new_handler(memoryLimitReached);
    const int result = run(operation, arguments[2], arguments[3]);
    std::fflush(stdout);
    return result;
}
