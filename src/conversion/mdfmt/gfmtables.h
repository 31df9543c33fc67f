#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mdfmt {

// Pipe tables as GitHub reads them, handed to md4c in the one form md4c reads the same
// way. md4c alone differs from GitHub in four places: it wants three hyphens per column
// in the delimiter row, it takes a header and delimiter row with different cell counts
// as a table, it keeps the backslash of an escaped pipe inside a code span or wikilink in
// a cell, and it lets a table start only on a paragraph's first line.
//
// normalized() finds every table the way GitHub does (a header row and a delimiter row
// of as many cells inside one paragraph, then every further line of that paragraph as a
// row) and writes its lines again: a blank line of the same container before a header
// that follows paragraph text, "| --- |" delimiter cells keeping their alignment, every
// row with exactly the header's cell count (missing cells empty, extra ones dropped), and
// each cell in a form that md4c cannot read across a cell boundary (escaped pipes inside
// code spans and wikilinks become pipes; a backtick run or "[[" without its closer in the
// same cell is escaped). A delimiter-like line that is no table's is escaped so that md4c
// leaves it as paragraph text too. Code blocks, HTML blocks and every other line stay
// byte for byte as they were.
class GfmTables {
public:
    enum class Alignment { none, left, center, right };

    // The text with its tables rewritten; nothing when it needs no change.
    static std::optional<std::string> normalized(std::string_view markdown);
    // Whether any line of the text could be a delimiter row (a quick look, no parse).
    static bool mayHoldTables(std::string_view markdown);

    // A row's cells, trimmed, split at pipes that no backslash escapes (one leading and
    // one trailing pipe are not cell boundaries). A cell keeps its escapes.
    static std::vector<std::string_view> cells(std::string_view row);
    // A delimiter row's alignments; empty when the row is not one (it must hold a pipe
    // and only cells of hyphens with an optional colon at either end).
    static std::vector<Alignment> delimiterRow(std::string_view row);
    // One cell as md4c reads it the same way when it stands between two pipes.
    static std::string cellForMd4c(std::string_view cell);
};

} // namespace mdfmt
