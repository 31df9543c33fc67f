#include "customeronboardingtodosworkflow.h"

#include "foundation/textrules.h"
#include "workflowlines.h"

QString CustomerOnboardingTodosWorkflow::sectionTitle() const
{
    return QStringLiteral("workflow.onboarding.todos");
}

// Compiled once, on first use, and shared by later calls. The (*ANY) must stay at the very start
// of the pattern, since PCRE accepts such settings only there.
const QRegularExpression& CustomerOnboardingTodosWorkflow::todoRegex()
{
    // (*ANY): "^", "$" and "." treat every line terminator as ICU does, VT and FF included.
    static const QRegularExpression regex(QStringLiteral("(*ANY)^[\\s]*-\\s*\\[([ xX])\\]\\s*(.+)$"),
                                          QRegularExpression::MultilineOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    return regex;
}

QList<WorkflowItem> CustomerOnboardingTodosWorkflow::extract(const QString& text) const
{
    const QRegularExpression& regex = todoRegex();
    if (!regex.isValid())
        return {};

    QList<WorkflowItem> open;
    QList<WorkflowItem> done;
    const QStringList lines = TextRules::enumerateLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = regex.match(lines[i]);
        if (!match.hasMatch())
            continue;
        // A blank box trims to an empty string and counts as open; "x" and "X" both count as done.
        const bool isDone = TextRules::trimmedWhitespace(match.capturedView(1)).toLower() == u"x";
        WorkflowItem row = WorkflowItem::make(TextRules::trimmedWhitespace(match.capturedView(2)), std::nullopt,
                                              WorkflowLines::lineNumber(i),
                                              isDone ? WorkflowItemStatus::success : WorkflowItemStatus::warning);
        (isDone ? done : open).append(std::move(row));
    }
    open.append(done);
    return open;
}
