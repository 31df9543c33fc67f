#pragma once

#include <QWidget>

// The root of the settings window. Its tabs arrive with the preferences.
class PreferencesView : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesView(QWidget* parent = nullptr);
    void retranslate();
};
