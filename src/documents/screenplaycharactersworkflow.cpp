#include "screenplaycharactersworkflow.h"

#include <QHash>
#include <algorithm>

#include "foundation/textrules.h"
#include "workflowlines.h"

QString ScreenplayCharactersWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.screenplay.characters");
}

const QRegularExpression& ScreenplayCharactersWorkflow::characterHeadingRegex()
{
    // (*ANY) makes "^" and "$" stop at every line terminator (VT and FF included), as
    // they do in ICU; a line of the enumeration may still hold a VT or FF.
    static const QRegularExpression regex(QStringLiteral("(*ANY)^([A-ZÄÖÜ][A-ZÄÖÜ\\s]{1,40}):\\s*$"),
                                          QRegularExpression::MultilineOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

QList<WorkflowItem> ScreenplayCharactersWorkflow::extract(const QString& text) const
{
    const QRegularExpression& regex = characterHeadingRegex();
    if (!regex.isValid())
        return {};

    struct Character {
        QString name;
        qsizetype count = 0;
        int firstLine = 0;
    };
    QList<Character> characters; // in order of first appearance
    QHash<QString, qsizetype> indexByName;

    const QStringList lines = TextRules::enumerateLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = regex.match(lines[i]);
        if (!match.hasMatch())
            continue;
        const QString name = TextRules::trimmedWhitespace(match.capturedView(1));
        const auto known = indexByName.constFind(name);
        if (known != indexByName.cend()) {
            ++characters[*known].count;
        } else {
            indexByName.insert(name, characters.size());
            characters.append({name, 1, WorkflowLines::lineNumber(i)});
        }
    }

    // Names with equal counts keep the order of their first appearance.
    std::stable_sort(characters.begin(), characters.end(),
                     [](const Character& a, const Character& b) { return a.count > b.count; });

    QList<WorkflowItem> rows;
    rows.reserve(characters.size());
    for (const Character& character : characters)
        rows.append(WorkflowItem::make(character.name, QString::number(character.count) + QChar(0x00D7),
                                       character.firstLine, WorkflowItemStatus::neutral));
    return rows;
}
