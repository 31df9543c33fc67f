#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class TemplateGalleryModel;

// The preview pane of the template gallery: the selected built-in template with its
// insert and use buttons, else the selected platform template with its install and open
// controls, else a placeholder. Shown afresh from the model whenever what it shows
// changes; a change elsewhere (a keystroke in the search) leaves it as it is.
class TemplateGalleryPreview : public QWidget {
    Q_OBJECT
public:
    explicit TemplateGalleryPreview(TemplateGalleryModel& model, QWidget* parent = nullptr);

    // Rebuilds the pane when its content differs from what it shows, or the interface
    // language has changed since.
    void refresh();
    // What the pane shows: "bundle:<id>", "remote:<id>" or "placeholder" (for tests).
    const QString& shownKind() const { return m_shownKind; }

private:
    // What the pane shows and the interface language it was worded in.
    QString signature() const;
    QString shownRow() const;
    void clear();
    void buildBundlePreview();
    void buildRemotePreview();
    void buildPlaceholder();

    TemplateGalleryModel& m_model;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
    QString m_signature;
    QString m_shownKind;
};
