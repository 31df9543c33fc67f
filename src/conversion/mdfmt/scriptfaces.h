#pragma once

#include <QStringView>

#include <utility>
#include <vector>

class QTextDocument;

namespace mdfmt {

// Qt picks a face for each character of a run: where the font's own face has some of a
// script's letters and not others (DejaVu Sans has Arabic, but not Urdu's ہ and ے), it
// draws those in a fallback face, and a word changes face in its middle, its letters no
// longer joined. And it picks a face for each character of an emoji sequence too, which
// then falls apart (a flag into two boxed letters, a keycap into a digit and a frame).
//
// On paper, therefore, a run of one script that the font's face draws only in part is
// drawn whole in the first face Qt found that has every letter of it, and an emoji
// sequence is drawn in the colour face of emoji alone, as one glyph, as the editor draws
// it (see PdfEmojiImages); an emoji that face lacks and the font too is drawn in an
// outline face of emoji where one is installed.
class ScriptFaces {
public:
    // Runs of one script each, [start, end) in the text; digits, punctuation, spaces and
    // marks go with the run around them.
    static std::vector<std::pair<qsizetype, qsizetype>> runs(QStringView text);
    // Changes the character formats of such runs and emoji; call once the document has
    // its default font and before it is laid out. Returns how many runs changed.
    static int apply(QTextDocument& document);
};

} // namespace mdfmt
