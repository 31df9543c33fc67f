#pragma once

class QTextDocument;

namespace mdfmt {

// A family's italic or bold face often holds fewer scripts than its regular face (an
// oblique face without Arabic or Persian letters), and Qt then draws boxes for the run,
// also on paper, or the letters of another family. As the editor does, each run of one
// script that its styled face cannot draw, but the same font upright (or of regular
// weight) can, is drawn upright (or of regular weight) instead; every other run keeps
// its style. A script that none of the font's faces draws is left to Qt's fallback.
class UprightRuns {
public:
    // Changes the character formats of such runs; call once the document has its
    // default font and before it is laid out. Returns how many runs changed.
    static int apply(QTextDocument& document);
};

} // namespace mdfmt
