#pragma once

#include <QObject>

class QWidget;

// Runs the launch steps of the application in their order and styles its windows.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);

    // Called once the event loop is about to run, before the first window shows.
    void applicationDidFinishLaunching();

    // Gives an editor window the resolved theme's colours; leaves other windows alone.
    static void applyCustomTitlebarStyling(QWidget* window);
};
