#pragma once

#include <QMap>
#include <QString>

class MarkdownDocument;

// What a skill run sends of a document and how its answer goes into the document.
namespace SkillRunText {

using Context = QMap<QString, QString>;

// "template_id" (the document's template binding, else the one detected from its front
// matter and title, else empty), "body" (the whole text) and, for every marker group
// the template finds, the kind's name with the group's labels joined by ", ".
Context buildSkillContext(MarkdownDocument& document);

// The text with the output placed before its trailing meta block (before the line
// break that leads into it): two line breaks, the output as it came, one line break,
// then the block unchanged. Without a meta block the two line breaks and the output
// are appended. The added line breaks are CR LF in a text that uses mostly CR LF.
QString withSkillOutput(const QString& content, const QString& output);

// Stores withSkillOutput in the document, which is then modified.
void insertSkillOutput(const QString& output, MarkdownDocument& document);

} // namespace SkillRunText
