#pragma once

#include <QWidget>

#include "settings/templatecolors.h"

class QToolButton;
class StatusIndicator;

// The strip under the editor: the caret's line and column (a click asks for a line to
// jump to), the number of links of the document (a click lists them), and the
// plain-text hint while it is shown.
class EditorStatusStrip : public QWidget {
    Q_OBJECT
public:
    explicit EditorStatusStrip(QWidget* parent = nullptr);

    void setCursor(qint64 row, qint64 column);
    void setLinkCount(qsizetype count);
    void setPlainTextHintVisible(bool visible);
    void applyTheme(const TemplateColors& colors);

    QToolButton* cursorButton() const { return m_cursor; }
    QToolButton* linksButton() const { return m_links; }
    StatusIndicator* plainTextHint() const { return m_plainTextHint; }

signals:
    void jumpToLineRequested();
    void linksListRequested();

private:
    QToolButton* m_cursor = nullptr;
    QToolButton* m_links = nullptr;
    StatusIndicator* m_plainTextHint = nullptr;
};
