#pragma once

#include <QString>
#include <optional>

#include "foundation/timestamp.h"
#include "settings/documenttemplatemetadata.h"

// The meta block a template-bound document carries at its end, rebuilt as the document
// is saved.
namespace MetaEndBlock {

// The content with its meta block rebuilt at `now` for the binding in force (the
// document's explicit binding when it has one, else the detected one), or nothing when
// there is no binding, the binding names no template (an empty id still names one), or
// the rebuilt text equals the content. Custom fields and the user's comment lines of
// the old blocks are kept; only
// the old blocks and the gap before the new one change. Pure; any thread.
std::optional<QString> rebuiltContent(const QString& content, const std::optional<DocumentTemplateMetadata>& binding,
                                      Timestamp now);

} // namespace MetaEndBlock
