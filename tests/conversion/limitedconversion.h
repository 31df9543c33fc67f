#pragma once

#include <QString>

// A conversion run by conversion_runner in a process of its own, within limits of memory
// and processor time that the process sets on itself (see conversionrunner.cpp), so that
// a conversion that would exhaust either ends in that process, as a result the test can
// name, instead of taking the test down.
class LimitedConversion {
public:
    enum class Operation { DocxImport, XlsxImport, DocxFallback, HtmlExport, PdfExport, DocxExport, PdfService };

    struct Limits {
        int memoryMiB = 1024; // beyond what the process holds when it starts converting
        int cpuSeconds = 60;
    };

    struct Outcome {
        enum class End { Produced, Refused, OutOfMemory, OutOfTime, Failed };
        End end = End::Failed;
        int status = -1; // an export's status, as the library returned it
        QString diagnostic; // what the process wrote to its standard error

        bool produced() const { return end == End::Produced; }
        bool refused() const { return end == End::Refused; }
        QString describe() const;
    };

    // Converts input (a file: DOCX, XLSX or Markdown) and, when the conversion produces
    // something, writes it to output.
    static Outcome run(Operation operation, const QString& input, const QString& output, const Limits& limits);
};
