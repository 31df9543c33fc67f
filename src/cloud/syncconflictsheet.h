#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>

#include "cloud/syncconflictviewmodel.h"

class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

// The sync conflict sheet: the local and the server version side by side, and a merge
// editor that starts from the view model's prepared buffer. It reports the user's choice
// through onResolve or onDismiss; its buttons never close it: the window closes it once
// the sync manager's conflict state clears. Closed by the window system, it reports
// onDismiss and goes. Escape is Cancel in the comparison and Back in the merge editor.
class SyncConflictSheet : public QDialog {
    Q_OBJECT
public:
    // The view model is observed, not owned.
    explicit SyncConflictSheet(SyncConflictViewModel* viewModel, QWidget* parent = nullptr);

    std::function<void(const SyncConflictViewModel::Resolution&)> onResolve;
    std::function<void()> onDismiss;

    SyncConflictViewModel* viewModel() const { return m_viewModel; }
    // "v" and at most the first 8 characters of a version.
    static QString versionLabel(const QString& version);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // titleKey: the key of the pane's title.
    QWidget* diffPane(const QString& titleKey, const QString& version, const QString& content, const QColor& accent,
                      const QString& subtitle);
    void showMode();
    // Words the texts again in the interface language.
    void retranslate();
    void dismiss();

    QPointer<SyncConflictViewModel> m_viewModel;
    QStackedWidget* m_body = nullptr;
    QStackedWidget* m_buttons = nullptr;
    QPlainTextEdit* m_mergeEditor = nullptr;
    QPushButton* m_apply = nullptr;
};
