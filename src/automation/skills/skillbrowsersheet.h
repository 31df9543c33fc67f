#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <optional>

#include "platform/skillrecords.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SkillCatalog;
class SkillRunner;

// The platform's skill catalogue: a searchable list, the declared inputs, outputs and
// permissions of the selected skill, and its installation into the local store or
// removal from it. The catalogue loads once, when the sheet is first shown. Failures
// show in an alert titled "Skill Browser"; the sheet stays usable. Installations go on
// when the sheet closes (they belong to the store, not to the sheet).
class SkillBrowserSheet : public QWidget {
    Q_OBJECT
public:
    SkillBrowserSheet(SkillCatalog& catalog, SkillRunner& runner, QWidget* parent = nullptr);
    ~SkillBrowserSheet() override;

    // The catalogue entries whose title, description or one of whose tags contains the
    // search (trimmed, case ignored), in catalogue order; all when the search is blank.
    static QList<RemoteSkillListItem> filter(const QList<RemoteSkillListItem>& skills, const QString& searchText);

    bool isLoading() const { return m_isLoading; }
    const QList<RemoteSkillListItem>& remoteSkills() const { return m_remoteSkills; }
    QList<RemoteSkillListItem> filtered() const { return filter(m_remoteSkills, m_searchText); }
    std::optional<QString> selectedSkillID() const { return m_selectedSkillID; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    const QSet<QString>& installProgress() const { return m_installProgress; }
    bool isInstalled(const QString& id) const;

    // Loads the catalogue (done once on first show).
    void loadSkills();
    // Downloads the entry's manifest and installs it.
    void install(const RemoteSkillListItem& entry);
    void uninstall(const QString& id);
    void selectSkill(const std::optional<QString>& id);

signals:
    // The Close button or Escape.
    void dismissRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* header();
    QWidget* listPane();
    QWidget* detailPane();
    QWidget* skillRow(const RemoteSkillListItem& entry);
    QWidget* skillDetail(const RemoteSkillListItem& entry);
    QWidget* installButton(const RemoteSkillListItem& entry);
    QWidget* manifestDetail(const RunnerManifest& manifest);

    void refreshList();
    void refreshDetail();
    void refreshAll();
    void retranslate();
    void setErrorMessage(const QString& message);

    SkillCatalog& m_catalog;
    SkillRunner& m_runner;

    bool m_isLoading = false;
    bool m_loadStarted = false;
    std::optional<QString> m_selectedSkillID;
    QList<RemoteSkillListItem> m_remoteSkills;
    std::optional<QString> m_errorMessage;
    QString m_searchText;
    QSet<QString> m_installProgress;

    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_search = nullptr;
    QPushButton* m_close = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QLabel* m_selectLabel = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QListWidget* m_list = nullptr;
    QStackedWidget* m_detailStack = nullptr;
    QScrollArea* m_detailScroll = nullptr;
    QPointer<QMessageBox> m_alert;
    bool m_rebuildingList = false;
};
