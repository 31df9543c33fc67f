#pragma once

#include <QTextEdit>

// A block of plain text that the user can select and copy, for values of any shape in a
// narrow column: it wraps at word boundaries where it can and anywhere where it must
// (a path, an address, a long word), is as high as its lines, and never asks for more
// width than it is given. No frame, no scroll bars, no background of its own.
class SelectableTextBlock : public QTextEdit {
    Q_OBJECT
public:
    explicit SelectableTextBlock(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The lines the text takes at the current width.
    int shownLineCount() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Takes the height of the text laid out at the current width.
    void fitHeight();
};
