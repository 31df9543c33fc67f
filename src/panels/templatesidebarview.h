#pragma once

#include <QWidget>

#include "documents/templatesidebarsnapshot.h"
#include "settings/templatecolors.h"

class QVBoxLayout;

// What a template makes of the document: the template's mode, the metadata rows it
// declares (values selectable) and the outline of the document's headings. Shows the
// snapshot's texts as they are; has no actions. Inside the inspector it takes the
// height of its content and scrolls with the panel.
class TemplateSidebarView : public QWidget {
    Q_OBJECT
public:
    TemplateSidebarView(const TemplateSidebarSnapshot& snapshot, const TemplateColors& colors,
                        QWidget* parent = nullptr);

    const TemplateSidebarSnapshot& snapshot() const { return m_snapshot; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The titled box: the title as written, then a box of the content on the code
    // background at 0.35 with a rounded border.
    QWidget* section(const QString& title, QVBoxLayout* into, const char* name);

    TemplateSidebarSnapshot m_snapshot;
    TemplateColors m_colors;
};
