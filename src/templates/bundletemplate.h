#pragma once

#include <QString>

// One row of the built-in template catalogue: a Markdown template shipped with the
// program. Identified by id; two rows are equal when all five fields are.
struct BundleTemplate {
    QString id; // unique in the catalogue; fallback title of a document made from it
    QString templateID; // the template a document made from the row is bound to
    QString runtimeID; // the template family, the same for both language rows
    QString language; // "en" or "de"
    QString fileName; // resource name of the file, without ".md"

    bool operator==(const BundleTemplate&) const = default;
};
