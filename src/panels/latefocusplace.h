#pragma once

class QWidget;

// A part whose controls are made after the window was built would have them last in
// the window's Tab order (a new widget joins the end of the focus chain). takePlace()
// moves the controls of `part` that take Tab, in the order they were made, to just after
// `part` itself: where they stand when made with it.
namespace LateFocusPlace {
void takePlace(QWidget* part);
}
