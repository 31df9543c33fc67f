#pragma once

class QTextDocument;

namespace mdfmt {

// Qt breaks a line of Myanmar text where its own table of the script's syllables says,
// and that table predates the asat and the medial letters as characters of their own: a
// line may end between a consonant and the asat that closes its syllable (ခ|င်ဗျာ), the
// syllable then drawn in two halves on two lines.
//
// This moves each such break back to the start of the syllable it cuts, with a line
// separator there, so that a line ends only between syllables.
class SyllableBreaks {
public:
    // Call once the document is laid out at its page width; the blocks changed are laid
    // out again. Returns how many breaks moved.
    static int apply(QTextDocument& document);
};

} // namespace mdfmt
