#pragma once

// A note exported as a PDF by either road the program takes: the conversion library the
// bridge loads, or the printable export of the window. Header only: the tests that use it
// link the conversion library.

#include <QFile>
#include <QString>

#include "conversion/exportsource.h"
#include "conversion/mdfmtbridge.h"
#include "conversion/pdfexportservice.h"

enum class Road { libraryPDF, printablePDF };

// The note exported as a PDF on the road, written to the path; false when the export failed.
inline bool writePdf(Road road, const QString& markdown, const QString& path)
{
    const ExportSource source = ExportSource::fromDocument(markdown, QStringLiteral("note"));
    const auto bytes = road == Road::libraryPDF
        ? MdfmtBridge::shared().exportDocument(source, MdfmtBridge::ExportFormat::pdf)
        : PDFExportService::exportPDF(source);
    QFile file(path);
    return bytes && file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size();
}
