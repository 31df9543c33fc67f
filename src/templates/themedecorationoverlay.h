#pragma once

#include <QPainter>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <optional>

#include "settings/templatecolors.h"

class AppSettings;

// The decoration two themes lay over the single editor's text: "diary" ruled notebook
// lines with a margin rule (multiplied over the text, so the lines darken it), "c3p64"
// two coloured bands over the text's left and right insets. A passive overlay: it never
// takes a click, a drag or a key (the editor under it gets them). Main thread only.
class ThemeDecorationOverlay : public QWidget {
    Q_OBJECT
public:
    struct Decoration {
        QString name; // "paperPattern" or "c64Frame"
        QPainter::CompositionMode composition;
        bool operator==(const Decoration&) const = default;
    };

    // The decoration of a theme id; none for every theme but "diary" and "c3p64".
    static std::optional<Decoration> decorationFor(const QString& themeId);

    // The left inset of the editor text the decoration aligns with: the editor padding
    // with line numbers off; with them on, the gutter's width for the count of lines
    // (the pieces of the text split at line feeds, at least 1) measured in the system
    // font at max(font size - 2, 8) points, at least 28 with its margins, plus 4.
    static double effectiveTextLeftInset(QStringView content, const AppSettings& settings);
    static double effectiveTextLeftInset(qsizetype lineCount, const AppSettings& settings);

    explicit ThemeDecorationOverlay(QWidget* parent = nullptr);

    // Lies over the target (a sibling, or a child of this overlay's parent) at its size
    // and follows it as it moves and resizes.
    void follow(QWidget* target);

    // What to draw; a name other than the two draws nothing.
    void setDecoration(const std::optional<Decoration>& decoration);
    const std::optional<Decoration>& decoration() const { return m_decoration; }
    void setColors(const TemplateColors& colors);
    void setInsets(double left, double right);
    double leftInset() const { return m_leftInset; }
    double rightInset() const { return m_rightInset; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPaperPattern(QPainter& painter);
    void paintC64Frame(QPainter& painter);

    QWidget* m_target = nullptr;
    std::optional<Decoration> m_decoration;
    TemplateColors m_colors;
    double m_leftInset = 0;
    double m_rightInset = 0;
};
