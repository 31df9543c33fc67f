#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <optional>

#include "documents/templatesidebarsnapshot.h"
#include "settings/documenttemplatemetadata.h"

// The template binding a document declares in its front matter or title, and the
// snapshot the template sidebar shows for it. Pure functions of the text; the
// document keeps their results in its caches, keyed by cacheSignature().
namespace TemplateDetection {

// Lower-cased key to value, as read from the first lines of the text.
using FrontMatterMap = QHash<QString, QString>;

// The front matter as template detection reads it: the first line (after a leading
// byte order mark) must be "---"; at most the next 40 lines are examined, up to the
// first "---" (which need not exist).
FrontMatterMap extractFrontMatter(QStringView text);
// How many leading units of the text that reading (and so detectTemplateMetadata, given
// the same title) depends on: any text that begins with them reads the same. -1 when the
// reading ran into the text's end, where a longer text may read otherwise.
qsizetype frontMatterExtent(QStringView text);

// The binding the text and title declare, or nothing.
std::optional<DocumentTemplateMetadata> detectTemplateMetadata(QStringView text, QStringView title);

// The labelled rows of the sidebar, in their fixed order.
QList<TemplateSidebarSnapshot::MetadataRow> buildTemplateMetadataRows(const DocumentTemplateMetadata& binding,
                                                                      const FrontMatterMap& frontMatter);

// The headings of level 1 to 3, in text order.
QList<TemplateSidebarSnapshot::SectionRow> extractTemplateSections(QStringView text);

// The snapshot for a document with the given content and binding in force (the
// explicit binding when there is one, else the detected one); nothing without one.
std::optional<TemplateSidebarSnapshot> sidebarSnapshot(QStringView content,
                                                       const std::optional<DocumentTemplateMetadata>& binding);

// Whether a binding makes its document a template definition.
bool isTemplateDefinition(const std::optional<DocumentTemplateMetadata>& binding);

// The key of the detection and sidebar caches. Depends on the order of its arguments
// (content and title swapped give another value) and is never zero in practice. Valid
// within the running process only; never store it.
quint64 cacheSignature(QStringView content, QStringView title);
// The same from the content's signature (DocumentStatistics::signature), so that a
// document that knows it for its text hashes only the title.
quint64 cacheSignatureOf(quint64 contentSignature, QStringView title);

} // namespace TemplateDetection
