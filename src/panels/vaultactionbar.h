#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/workspacemirrorsync.h"
#include "settings/templatecolors.h"

class QToolButton;
class BusySpinner;

// The row of three icon buttons under the vault sidebar's header: a note in the vault
// root, a folder in the vault root, and the mirror sync, whose colour, spinner and
// tooltip show the last or running sync. The bar only forwards clicks.
class VaultActionBar : public QWidget {
    Q_OBJECT
public:
    struct Input {
        TemplateColors colors;
        std::function<void()> onNewDocument;
        std::function<void()> onNewFolder;
        std::function<void()> onMirror;
        MirrorSyncState syncState = MirrorSyncState::idle;
        std::optional<QString> syncTooltipDetail;
        bool isMirrorBound = false;
    };

    // What the sync button shows for a state.
    struct SyncLook {
        enum class Tint { base, blue, green, orange, red };
        Tint tint = Tint::base;
        QString tooltip; // looked up, with the detail when it applies
        bool enabled = true;
        bool spinner = false;
    };
    static SyncLook syncLook(bool isMirrorBound, MirrorSyncState state, const std::optional<QString>& detail);
    static QColor tintColour(SyncLook::Tint tint, const QColor& base);

    explicit VaultActionBar(QWidget* parent = nullptr);

    void setInput(Input input);
    const Input& input() const { return m_input; }

    // The buttons are made when the bar is first shown (or asked for here), from the
    // input of that time: a window without a vault never shows the bar.
    QToolButton* newNoteButton() const;
    QToolButton* newFolderButton() const;
    QToolButton* syncButton() const;
    BusySpinner* syncSpinner() const;
    bool isBuilt() const { return m_newNote != nullptr; }

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refresh();

    Input m_input;
    QToolButton* m_newNote = nullptr;
    QToolButton* m_newFolder = nullptr;
    QToolButton* m_sync = nullptr;
    BusySpinner* m_spinner = nullptr;
};
