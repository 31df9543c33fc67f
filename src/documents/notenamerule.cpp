/*
 * Checks a note name first as a file name, then for link characters, and returns the localized
 * message of the first failure or nothing.
 */
#include "notenamerule.h"

#include "foundation/isolatedtext.h"
#include "foundation/textrules.h"
#include "settings/l10n.h"

namespace NoteNameRule {

bool isRefusedCharacter(QChar c)
{
    if (c == u'/')
        return true;
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: break;
    }
    const char16_t u = c.unicode();
    // These bidirectional controls have the category Other_Format, which the switch above lets
    // through, so they are matched by code.
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isLinkCharacter(QChar c)
{
    return c == u'#' || c == u'|' || c == u'[' || c == u']' || c == u'^';
}

std::optional<QString> fileNameProblem(const QString& name)
{
    // Only the checks use the trimmed text: a line break at either end passes, one inside is
    // refused, and " .a" still counts as starting with a dot.
    const QString trimmed = TextRules::trimmedWhitespaceAndNewlines(name);
    if (trimmed.isEmpty())
        return L10n::f(QStringLiteral("workspace.vault.empty_name"));
    bool usable = !trimmed.startsWith(u'.');
    for (const QChar c : trimmed)
        if (isRefusedCharacter(c))
            usable = false;
    if (usable)
        return std::nullopt;
    return L10n::f(QStringLiteral("workspace.vault.invalid_name"), {IsolatedText::name(name)});
}

std::optional<QString> problem(const QString& name)
{
    // The file name check comes first, so "a/b#c" reports an invalid name, not a link character.
    if (std::optional<QString> unusable = fileNameProblem(name))
        return unusable;
    for (const QChar c : name)
        if (isLinkCharacter(c))
            return L10n::f(QStringLiteral("workspace.vault.link_character_name"), {IsolatedText::name(name)});
    return std::nullopt;
}

} // namespace NoteNameRule
