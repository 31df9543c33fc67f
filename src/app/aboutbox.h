#pragma once

#include <QMessageBox>
#include <memory>

// The About window: the program's name, version and build, in the interface language.
// Its width holds the title: a window manager cuts a title that is wider than the
// window ("A… re").
namespace AboutBox {

std::unique_ptr<QMessageBox> create(QWidget* parent);

// The width the box's contents need so that a title bar shows its whole title: the
// title in the given font, with room for the window manager's icon and buttons.
int widthForTitle(const QString& title, const QFont& font);

} // namespace AboutBox
