/*
 * Passes a start on to the editor and returns its result; without an editor, refuses with a
 * localised message.
 */
#include "dictationbackend.h"

#include "editor/editortextview.h"
#include "settings/l10n.h"

std::expected<void, QString> UnavailableDictationBackend::startDictation(EditorTextView* view)
{
    if (view)
        return view->startDictation();
    return std::unexpected(L10n::f(QStringLiteral("editor.dictation.not_available")));
}
