#pragma once

#include <QByteArray>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mdfmt {

// A PDF file as Qt's PDF writer lays it out: objects one after another, each starting
// with "N 0 obj" on a line of its own, small dictionaries, one cross-reference table of
// 20-byte entries, page contents compressed with Flate. It reads objects, streams and
// the glyphs the pages show, and writes the file again with objects replaced. It is no
// reader of PDF files in general: what it does not find as Qt writes it, it reports as
// absent.
class QtPdfFile {
public:
    // Nothing when the file has no cross-reference table as Qt writes it. The file's bytes
    // must outlive this object.
    static std::optional<QtPdfFile> read(std::string_view pdf);

    // Where the cross-reference table starts: every object lies before it.
    std::size_t tableStart() const { return m_tableStart; }
    // An object's dictionary (or other value), up to its stream or its end.
    std::optional<std::string_view> dictionary(std::size_t number) const;
    // The object number after the key in a dictionary ("/Contents 8 0 R").
    static std::optional<std::size_t> reference(std::string_view dictionary, std::string_view key);
    // A stream's data, inflated when it is compressed with Flate; each stream is read once
    // and kept for the life of this object.
    const std::optional<QByteArray>& streamData(std::size_t number) const;
    // Where a stream object starts and ends (after "endobj" and its line break).
    std::optional<std::pair<std::size_t, std::size_t>> streamObjectRange(std::size_t number) const;
    // A stream object written anew, compressed with Flate, with its length in its own
    // dictionary.
    static std::string compressedStreamObject(std::size_t number, std::string_view data);
    // The content stream of each page, in the order of the objects; nothing when a page
    // is not as Qt writes it.
    std::optional<std::vector<std::size_t>> pageContents() const;

    // A stream object whose length stands in its own dictionary and whose data is not
    // compressed ("<< /Length 577 >>"), as Qt writes a ToUnicode map: where the object
    // starts and ends, and its data.
    struct PlainStream {
        std::size_t start = 0;
        std::size_t end = 0; // after "endobj"
        std::string_view data;
    };
    std::optional<PlainStream> plainStream(std::size_t number) const;

    // One glyph a page shows: the object of the font it is drawn in, and its code.
    struct ShownGlyph {
        std::size_t font = 0;
        char16_t code = 0;
        // Where Qt placed it: "x y Td <code> Tj" on a line of its own, x and y from the
        // glyph before (the first of a text object from the line's start), the line's
        // place in the page's inflated content, and the content stream's object. No
        // place (an empty line) for a glyph shown otherwise.
        std::size_t content = 0;
        std::size_t lineStart = 0;
        std::size_t lineEnd = 0;
        double x = 0;
        double y = 0;
        // The size its font is set in ("/F7 15 Tf").
        double size = 0;
        bool placed() const { return lineEnd > lineStart; }
    };
    // The glyphs of one text object (BT to ET), in the order drawn. Qt draws each run of
    // a line in one, a right-to-left run from its first letter to its last.
    using TextObject = std::vector<ShownGlyph>;
    // The text objects of every page; nothing when a page is not as Qt writes it.
    std::optional<std::vector<TextObject>> textObjects() const;
    // Those of one page.
    std::optional<std::vector<TextObject>> pageTextObjects(std::size_t page) const;
    // The pages in their order (the page tree's kids, as Qt writes one level), and the
    // object of the page tree.
    std::optional<std::vector<std::size_t>> pageList() const;
    std::optional<std::size_t> pagesObject() const;
    // The stream object of a Type 0 font's embedded TrueType program, as Qt writes it.
    std::optional<std::size_t> fontProgram(std::size_t font) const;

    struct Replacement {
        std::size_t start = 0;
        std::size_t end = 0;
        std::string text;
    };
    // The file with these byte ranges (whole objects) replaced, the objects `added`
    // written after the last (numbered from objectCount() on, each "N 0 obj" to "endobj"
    // and a line break), and its cross-reference table moved to match; nothing when
    // ranges overlap or an offset no longer fits.
    std::optional<std::string> withReplaced(std::vector<Replacement> replacements,
                                            const std::vector<std::string>& added = {}) const;
    // How many objects the cross-reference table counts (object 0 included).
    std::size_t objectCount() const { return m_offsets.size(); }
    // Where an object without a stream starts and ends (after "endobj" and its line break).
    std::optional<std::pair<std::size_t, std::size_t>> objectRange(std::size_t number) const;

    // The decimal number at `at`, and where it ends.
    static std::optional<std::pair<std::size_t, std::size_t>> numberAt(std::string_view text, std::size_t at);
    // A hex string "<...>" as UTF-16 code units (four digits each).
    static std::optional<std::u16string> hexUnits(std::string_view token);

    // Where the inside of a CIDFont's width array ("/W [0 [600 621 260]\n]") starts, and
    // where its closing bracket stands.
    static std::optional<std::pair<std::size_t, std::size_t>> widthArray(std::string_view cidFont);
    // Each code's width in the inside of such an array, as written ("first [w w]" and
    // "first last w" runs); nothing for an array written otherwise.
    static std::optional<std::map<std::size_t, std::string_view>> widths(std::string_view array);
    // The width of the codes a CIDFont's width array leaves out ("/DW 600"; 1000 where the
    // font names none), as written. Qt writes a font whose glyphs are all as wide (the
    // monospaced face of code) with this alone and no array.
    static std::string_view defaultWidth(std::string_view cidFont);
    // Content with lines replaced: each edit, by where it starts, runs to where it ends
    // and puts its text there. Nothing when edits overlap or run past the end.
    using LineEdits = std::map<std::size_t, std::pair<std::size_t, std::string>>;
    static std::optional<std::string> withEdits(std::string_view content, const LineEdits& edits);
    // Each content stream (by object) with its lines edited, as the replacement of its
    // object; nothing when one cannot be read or its edits do not fit it.
    std::optional<std::vector<Replacement>> editedContents(const std::map<std::size_t, LineEdits>& edits) const;

private:
    explicit QtPdfFile(std::string_view pdf);

    // A stream object's dictionary, and where its data starts and how long it is.
    struct StreamPlace {
        std::string_view head;
        std::size_t dataStart = 0;
        std::size_t length = 0;
    };
    std::optional<StreamPlace> streamPlace(std::size_t number) const;
    std::optional<QByteArray> readStreamData(std::size_t number) const;
    bool collectPage(std::size_t page, std::vector<TextObject>& objects) const;

    std::string_view m_pdf;
    std::size_t m_tableStart = 0; // of "xref"
    std::size_t m_entriesStart = 0;
    std::size_t m_entriesEnd = 0;
    std::size_t m_startNumber = 0; // where the number after "startxref" is written
    std::size_t m_startNumberEnd = 0;
    std::vector<std::optional<std::size_t>> m_offsets; // of each object in use
    mutable std::map<std::size_t, std::optional<QByteArray>> m_streamData; // read so far
};

} // namespace mdfmt
