#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Puts a template's body into a document at the caret, on lines of its own and never
// inside the document's front matter, and carries the template's front-matter keys
// over into the document's front matter without overwriting keys it already has (the
// template's "type" key is never carried over). A key goes with the lines under it
// (its list's items, its map's lines, its block of text). Pure functions on text; positions
// and lengths are UTF-16 units. Lines are cut at LF only; a CR stays at the end of its
// line and goes where lines are trimmed.
class TemplateContentInserter {
public:
    // A leading front-matter block: a first line "---" (after a leading byte order mark)
    // and a closing "---" line within the next 40 lines (both compared after trimming
    // white space and line breaks). The header begins with the mark when there is one.
    struct FrontMatterFence {
        QStringList lines; // the lines between the fences, unchanged
        QString header; // the text up to the end of the closing fence line, without its LF
        qsizetype bodyStart = 0; // the offset right after header
        qsizetype endOffset = 0; // just past the closing fence line and the LF that follows it, if any

        bool operator==(const FrontMatterFence&) const = default;
    };

    struct FrontMatterSplit {
        QStringList frontMatterLines; // the front matter's lines without its "type" key
        QString body; // the text from the front matter's bodyStart on, or the whole text

        bool operator==(const FrontMatterSplit&) const = default;
    };

    struct Result {
        QString content;
        qsizetype cursorLocation = 0;

        bool operator==(const Result&) const = default;
    };

    // How many lines after the opening fence may hold the closing one.
    static constexpr int maximumFrontMatterLines = 40;

    static std::optional<FrontMatterFence> frontMatterFence(QStringView text);
    static FrontMatterSplit splitFrontMatter(QStringView text);

    // The LFs to put in before (after) position so that an insertion there stands on
    // lines of its own with one empty line between it and the text before (after) it:
    // two LFs, one LF or none. A position outside the target is taken as its nearer end.
    static QString missingLineBreaksBefore(QStringView target, qsizetype position);
    static QString missingLineBreaksAfter(QStringView target, qsizetype position);

    // The target's lines followed by the template's keys that the target lacks, each
    // with the lines under it (each key once, compared in lower case); lines of the
    // template that belong to no key are left out. Nothing when no template line is kept.
    static std::optional<QStringList> mergedFrontMatter(const QStringList& targetLines,
                                                        const QStringList& templateLines);

    // Inserts the template's body into target at position (clamped to the target;
    // moved past the target's byte order mark and front matter when it falls inside
    // them) and merges the template's front matter into the result's. A byte order
    // mark of the target stays its first character.
    static Result insert(QStringView templateContent, QStringView target, qsizetype position);

    // The key of a front-matter line in lower case: the text before its first ":",
    // trimmed of white space; nothing for a line without ":" or with an empty key.
    static std::optional<QString> frontMatterKey(QStringView line);

private:
    // insert() for a target without a byte order mark.
    static Result insertAfterMark(QStringView templateContent, QStringView target, qsizetype position);
};
