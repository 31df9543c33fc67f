#pragma once

#include <md4c.h>

namespace mdfmt {

// The Markdown the library reads: GitHub's dialect (tables, strikethrough, task lists,
// permissive autolinks) with [[wikilinks]], which every output shows as their text.
struct MarkdownDialect {
    static constexpr unsigned parserFlags = MD_DIALECT_GITHUB | MD_FLAG_WIKILINKS;
};

} // namespace mdfmt
