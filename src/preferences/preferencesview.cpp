#include "preferencesview.h"

#include "settings/l10n.h"

PreferencesView::PreferencesView(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    resize(640, 480);
    retranslate();
}

void PreferencesView::retranslate()
{
    setWindowTitle(L10n::f(QStringLiteral("views.preferences.window_title")));
}
