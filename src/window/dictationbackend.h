#pragma once

#include <QString>
#include <expected>

class EditorTextView;

// What starts the desktop's dictation into an editor. The window's dictation control
// prepares the editor (anchor, focus, selection) and then asks the backend; only an
// accepted start shows the dictation banner, a refusal's message is shown instead.
class DictationBackend {
public:
    virtual ~DictationBackend() = default;
    // Starts dictating into the editor (null: the window has none). The message of a
    // refusal is already localised.
    virtual std::expected<void, QString> startDictation(EditorTextView* view) = 0;
};

// The backend of this platform: Linux desktops offer no system dictation, so every start
// is refused with the editor's "not available" message (and the editor's anchor is
// cleared again).
class UnavailableDictationBackend : public DictationBackend {
public:
    std::expected<void, QString> startDictation(EditorTextView* view) override;
};
