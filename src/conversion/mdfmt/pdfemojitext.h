#pragma once

#include <string>
#include <string_view>

namespace mdfmt {

// The text layer of emoji drawn in the colour face (see PdfEmojiImages), made for both
// kinds of reader. Qt embeds that face without outlines and with no widths or heights:
// its glyphs are given the face's advance and its ascent and descent, so that readers
// see emoji side by side as one word and select them where they stand. And MuPDF reads a
// glyph whose map gives several characters past the first 65,536 (a flag, a skin tone, a
// joined sequence) as unknown ones: each such glyph reads as its first character, and
// codes that draw nothing and take no room, shown right after it, read as the others.
class PdfEmojiText {
public:
    // The PDF so mended; the same bytes where the face's font is not found or not as Qt
    // writes it (with codes an earlier step added, drawn through a map of glyphs). A face
    // whose font is not as expected is left as it is; the others are mended all the same.
    // `postScriptName` names the face as the file does ("NotoColorEmoji"), `advance`,
    // `ascent` and `descent` are in thousandths of an em.
    static std::string apply(std::string pdf, std::string_view postScriptName, int advance, int ascent, int descent);
};

} // namespace mdfmt
