#pragma once

#include <QList>
#include <QString>

#include "foundation/recordequality.h"

// What the template sidebar shows for the current document: a mode label, labelled
// metadata rows and the document's heading sections.
struct TemplateSidebarSnapshot {
    // Identified by id.
    struct MetadataRow {
        QString id;
        QString label;
        QString value;

        bool operator==(const MetadataRow& other) const
        {
            using RecordEquality::sameText;
            return sameText(id, other.id) && sameText(label, other.label) && sameText(value, other.value);
        }
    };

    // Identified by id.
    struct SectionRow {
        QString id;
        QString title;
        int level = 0; // heading level

        bool operator==(const SectionRow& other) const
        {
            using RecordEquality::sameText;
            return sameText(id, other.id) && sameText(title, other.title) && level == other.level;
        }
    };

    QString modeLabel;
    QList<MetadataRow> metadataRows;
    QList<SectionRow> sections;

    bool operator==(const TemplateSidebarSnapshot& other) const
    {
        return RecordEquality::sameText(modeLabel, other.modeLabel) && metadataRows == other.metadataRows
            && sections == other.sections;
    }
};
