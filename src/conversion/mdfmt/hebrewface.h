#pragma once

#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

class QTextDocument;

namespace mdfmt {

// Hebrew points and cantillation marks stand where a face's mark positioning puts them.
// The default face's bold sets some of them loose (a holam above the line, a shin dot
// over the next letter); Culmus's "Simple CLM" places them in every weight and slant.
// Pointed Hebrew is drawn in it, in the editor and in PDFs alike, where it is installed;
// Hebrew without points and other scripts keep their faces.
class HebrewFace {
public:
    // The family Hebrew is drawn in; empty when it is not installed (Hebrew then keeps
    // the face Qt picks).
    static QString family();

    // The runs of a text that are pointed Hebrew, [start, end): from a Hebrew letter to
    // the next letter of another script, the spaces, digits, signs and marks after it
    // included (as Qt gives them to the run before), where the run holds a point or a
    // cantillation mark.
    static std::vector<std::pair<qsizetype, qsizetype>> runs(QStringView text);

    // Sets the family on the pointed Hebrew runs of a document; call before it is laid out.
    // Returns how many runs changed (none without the family).
    static int apply(QTextDocument& document);
};

} // namespace mdfmt
