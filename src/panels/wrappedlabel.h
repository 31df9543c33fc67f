#pragma once

#include <QLabel>

// A label for values of any shape (paths, identifiers, long words) in a narrow column:
// its plain text wraps at word boundaries where it can and anywhere where it must, on
// at most a given number of lines, the last of which ends in an ellipsis when the text
// goes on. It never asks for more width than it has; text() stays the whole text.
class WrappedLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappedLabel(const QString& text = {}, int maximumLines = 2, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The lines as they are drawn at the given width.
    QStringList shownLines(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_maximumLines;
};
