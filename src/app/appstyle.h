#pragma once

#include <QProxyStyle>

// The application's style: the desktop's own style (or the one the user asked for with
// -style or QT_STYLE_OVERRIDE), except that the menu bar's and tool bars' overflow
// icons are made when they are first drawn. Every menu bar makes its overflow button, and
// with it that icon, when it is built, though the button shows only when the menus do
// not fit; the icon is an image file, and reading the first image file loads every
// image format plugin. Install before the first widget is made.
class AppStyle final : public QProxyStyle {
    Q_OBJECT
public:
    AppStyle() = default;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
