#pragma once

#include <QWidget>

#include "templategallerymodel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TemplateGalleryPreview;

// The template gallery: a header with the language switch, search, refresh and done;
// the list pane with the origin and category pickers and the built-in and platform
// lists; and the preview pane. Fixed at 900 by 580. It never closes itself: Done calls
// onDone, and the presenter closes it (as it does in the model's callbacks).
class TemplateGallerySheet : public QWidget {
    Q_OBJECT
public:
    // Services left null are the shared ones.
    TemplateGallerySheet(TemplateGalleryModel::Callbacks callbacks, std::function<void()> onDone,
                         TemplateGalleryModel::Services services, QWidget* parent = nullptr);

    TemplateGalleryModel& model() const { return *m_model; }
    // Starts the appearance work (installed scan, catalogue, default selection) once.
    void appear();

    // For tests.
    QListWidget* bundleList() const { return m_bundleList; }
    QListWidget* remoteList() const { return m_remoteList; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* categoryPicker() const { return m_category; }
    QComboBox* originPicker() const { return m_origin; }
    QCheckBox* languageSwitch() const { return m_showAll; }
    QToolButton* refreshButton() const { return m_refresh; }
    TemplateGalleryPreview* previewPane() const { return m_preview; }

signals:
    // The error alert is about to be shown with this text (for tests).
    void errorShown(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildListPane();
    void refresh();
    void retranslate();
    void refreshBundleSection();
    void refreshRemoteSection();
    void refreshCategories();
    void showErrorIfAny();

    TemplateGalleryModel* m_model = nullptr;
    std::function<void()> m_onDone;
    bool m_appeared = false;
    bool m_showingError = false;

    QLabel* m_title = nullptr;
    QPushButton* m_done = nullptr;
    QCheckBox* m_showAll = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_refresh = nullptr;
    QComboBox* m_origin = nullptr;
    QComboBox* m_category = nullptr;
    QWidget* m_bundleSection = nullptr;
    QStackedWidget* m_bundleStack = nullptr;
    QListWidget* m_bundleList = nullptr;
    QLabel* m_bundleHeading = nullptr;
    QLabel* m_bundleDetail = nullptr;
    QLabel* m_bundleEmpty = nullptr;
    QWidget* m_remoteSection = nullptr;
    QLabel* m_remoteHeading = nullptr;
    QLabel* m_remoteDetail = nullptr;
    QLabel* m_remoteLoading = nullptr;
    QLabel* m_remoteEmpty = nullptr;
    QStackedWidget* m_remoteStack = nullptr;
    QListWidget* m_remoteList = nullptr;
    TemplateGalleryPreview* m_preview = nullptr;
};
