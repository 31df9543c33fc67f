#pragma once

#include "documents/vaultnoteref.h"
#include "quickswitcherfilter.h"
#include "searchsheetbase.h"

#include <functional>
#include <vector>

class QLabel;

// Jumps to a vault note by its title or relative path. The list is the filter's answer
// for the query on every keystroke; when a non-blank query finds nothing, a button
// offers to create a note of that name (as typed). A name that cannot be one file name
// is refused with a message instead. In a lazily listed vault, which gives the sheet no
// notes, the index hint is shown.
class QuickSwitcherSheet : public SearchSheetBase {
    Q_OBJECT
public:
    struct Fields {
        QList<VaultNoteRef> notes;
        std::function<void(const VaultNoteRef&)> onSelect;
        std::function<void(const QString&)> onCreate;
        bool isLazyMode = false;
        std::function<void()> onEnableIndex; // may be empty
    };

    explicit QuickSwitcherSheet(Fields fields, QWidget* parent = nullptr);

    // The vault's notes anew (an index build published them), filtered again by the
    // query as it stands.
    void setNotes(const QList<VaultNoteRef>& notes);
    // Whether the vault is listed lazily now (the hint follows).
    void setLazyMode(bool lazy);

    // The notes listed for the current query.
    QList<VaultNoteRef> filtered() const;
    QPushButton* createButton() const { return m_create; }
    // The message shown in place of creating a note whose name cannot be used.
    QLabel* nameProblemLabel() const { return m_nameProblem; }

protected:
    void queryChanged(const QString& query) override;
    void rowChosen(int row) override;

private:
    void create();

    Fields m_fields;
    QuickSwitcherFilter m_filter;
    std::vector<qsizetype> m_shown;
    QPushButton* m_create = nullptr;
    QLabel* m_nameProblem = nullptr;
};
