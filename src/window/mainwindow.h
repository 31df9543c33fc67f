#pragma once

#include <QWidget>

class ContentView;

// One main editor window: a top-level window whose content is a ContentView of its
// own. New windows open at 900 by 700 and cannot be made smaller than 640 by 400.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 900;
    static constexpr int defaultHeight = 700;

    explicit MainWindow(QWidget* parent = nullptr);

    ContentView* contentView() const { return m_content; }

private:
    ContentView* m_content = nullptr;
};
