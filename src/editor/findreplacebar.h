#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "findpanestate.h"
#include "findreplacebarmodel.h"
#include "settings/templatecolors.h"

class QAbstractButton;
class QAction;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// The find and replace bar of one editor pane, drawn over its FindReplaceBarModel.
//
// The find row holds a magnifying glass, the search field, the case, whole-word and
// regular-expression toggles, the match count (only for one match or more), the
// previous and next buttons, the button that shows or hides the replace row, and the
// close button. The replace row holds the replacement field with the Replace and
// Replace All buttons. Previous, next, Replace and Replace All need a query.
//
// Keys: Return in the search field goes to the next match (and the focus into the
// text), Return in the replacement field replaces, Ctrl+Alt+Return replaces all while
// the replace row shows, and Escape closes the bar, which asks the pane's editor to
// remove its highlights. The two shortcuts work wherever the keyboard focus is inside
// the shortcut scope (see setShortcutScope()).
//
// In a narrow pane a row whose field and controls do not fit side by side shows the
// controls under its field, which keeps at least minimumFieldWidth.
//
// Drawn in the theme's colours: the background at 95 % with a faint line along the
// bottom, symbols and the count in the text colour, switched-on toggles in the accent.
// The bar is made each time its pane shows it, so its focus wishes, count and pending
// count request start empty. A language switch words it anew at once, the count too,
// keeping what is typed and selected. Main thread only.
class FindReplaceBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int countFadeMs = 150;
    // The narrowest the search and replacement fields become while the bar is wider.
    static constexpr int minimumFieldWidth = 120;

    // `state` belongs to the window root (or the pane) and must outlive the bar.
    FindReplaceBar(FindPaneState* state, const QString& columnTag, const TemplateColors& colors,
                   QWidget* parent = nullptr);
    ~FindReplaceBar() override;

    FindReplaceBarModel& model() { return m_model; }
    const FindReplaceBarModel& model() const { return m_model; }
    const QString& columnTag() const { return m_model.columnTag(); }

    const TemplateColors& colors() const { return m_colors; }
    void setColors(const TemplateColors& colors);

    // The widget in which Escape and Ctrl+Alt+Return reach the bar while it or one of
    // its children has the keyboard focus: the bar itself unless set; its pane sets
    // itself, so that the keys also work from the text. Null: nowhere.
    void setShortcutScope(QWidget* scope);
    QWidget* shortcutScope() const { return m_shortcutScope; }

    // Puts the keyboard focus into the search field with its text selected.
    void focusQuery();

    // The controls.
    QLineEdit* queryField() const { return m_queryField; }
    QLineEdit* replacementField() const { return m_replacementField; }
    QAbstractButton* caseSensitiveToggle() const { return m_caseToggle; }
    QAbstractButton* wholeWordToggle() const { return m_wholeWordToggle; }
    QAbstractButton* regexToggle() const { return m_regexToggle; }
    QLabel* matchCountLabel() const { return m_countLabel; }
    QAbstractButton* previousButton() const { return m_previousButton; }
    QAbstractButton* nextButton() const { return m_nextButton; }
    QAbstractButton* replaceRowButton() const { return m_replaceRowButton; }
    QAbstractButton* closeButton() const { return m_closeButton; }
    QWidget* replaceRow() const { return m_replaceRow; }
    QPushButton* replaceButton() const { return m_replaceButton; }
    QPushButton* replaceAllButton() const { return m_replaceAllButton; }
    // Whether the count is shown (also while it fades in, not while it fades out).
    bool isMatchCountShown() const { return m_countShown; }
    // Whether the find row shows its controls under the search field.
    bool isFindRowWrapped() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildFindRow();
    QWidget* buildReplaceRow();
    // A row of a field part and a controls part, side by side until wrapRows() puts
    // the controls under the field.
    QBoxLayout* makeWrappingRow(QWidget* row, QWidget*& fieldPart, QHBoxLayout*& field, QWidget*& controls,
                                QHBoxLayout*& controlsLayout);
    void wrapRows();
    // Brings the controls in line with the state.
    void syncFromState();
    void showMatchCount();
    void applyColors();
    // The count's colour at the opacity its fade has reached.
    void applyCountColor();
    // Words every text of the bar anew (a language switch).
    void retranslate();
    // Escape: clears AI suggestions that show in the text, else closes the bar.
    void cancel();

    FindReplaceBarModel m_model;
    TemplateColors m_colors;
    bool m_appeared = false;
    bool m_countShown = false;

    QVBoxLayout* m_rows = nullptr;
    QBoxLayout* m_findRow = nullptr;
    QWidget* m_queryPart = nullptr;
    QWidget* m_findControls = nullptr;
    QBoxLayout* m_replaceRowLayout = nullptr;
    QWidget* m_replacementPart = nullptr;
    QWidget* m_replaceControls = nullptr;
    QLabel* m_searchSymbol = nullptr;
    QLineEdit* m_queryField = nullptr;
    QAbstractButton* m_caseToggle = nullptr;
    QAbstractButton* m_wholeWordToggle = nullptr;
    QAbstractButton* m_regexToggle = nullptr;
    QLabel* m_countLabel = nullptr;
    // The count fades in and out in the alpha of its colour: an opacity effect of its
    // own would be painted inside the bar's while the bar slides, which Qt cannot do.
    qreal m_countOpacity = 0;
    QVariantAnimation* m_countFade = nullptr;
    QAbstractButton* m_previousButton = nullptr;
    QAbstractButton* m_nextButton = nullptr;
    QAbstractButton* m_replaceRowButton = nullptr;
    QAbstractButton* m_closeButton = nullptr;
    QWidget* m_replaceRow = nullptr;
    QLabel* m_replaceSymbol = nullptr;
    QLineEdit* m_replacementField = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;

    QAction* m_cancelAction = nullptr;
    QAction* m_replaceAllAction = nullptr;
    QPointer<QWidget> m_shortcutScope;
};
