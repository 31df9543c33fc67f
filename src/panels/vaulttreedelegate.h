#pragma once

#include <QColor>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>

#include "documents/vaultnoteref.h"
#include "vault/vaultnotestatus.h"

class VaultTreeModel;

// Draws the rows of the vault tree: a folder row (disclosure mark, or a spinner while
// a lazy folder is listed; folder icon; name) and a note row (document icon, title,
// status marks at the trailing end, the accent background for the note of the active
// tab). Rows are indented by their depth as the sidebar lays them out; the tree view
// itself indents nothing.
class VaultTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct State {
        QColor text;
        QColor accent;
        std::optional<QString> activeNoteID;
        QSet<QString> modifiedNoteIDs;
        std::function<VaultNoteStatus(const VaultNoteRef&)> statusFor;
        std::function<bool(const QModelIndex&)> isExpanded;
        int spinnerAngle = 0;
    };

    static constexpr int horizontalInset = 4; // the tree's own padding, left and right
    static constexpr int rowPadding = 6; // each row's padding, left and right
    static constexpr int rowSpacing = 2;

    VaultTreeDelegate(const VaultTreeModel& model, const State& state, QObject* parent = nullptr);

    // How far a row starts in from the tree's content edge. Folders (and the notes of
    // the indexed tree) at depth d start 4d² + 16d in; notes of the lazy tree 4d² + 8d.
    static int indentation(int depth, bool folder, bool lazy);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The rectangle of the row's content (padding excluded) in the given item rect.
    QRect contentRect(const QRect& itemRect, const QModelIndex& index) const;

private:
    const VaultTreeModel& m_model;
    const State& m_state;
};
