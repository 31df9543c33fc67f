#pragma once

#include <QDialog>
#include <functional>

#include "platform/documentupload.h"

class QLabel;
class QPushButton;

// The smaller conflict view, for a conflict the sync manager reported with the server's
// version but without a conflict record: the document's title, when the server's version
// was modified, and Keep Local (Return), Keep Server and Merge Later (Escape). It reports
// through its three actions; its buttons never close it (the window does, once the
// conflict clears). Closed by the window system, it reports onMerge and goes.
class ConflictResolutionView : public QDialog {
    Q_OBJECT
public:
    ConflictResolutionView(const QString& documentTitle, const CloudDocument& serverVersion, QWidget* parent = nullptr);

    std::function<void()> onKeepLocal;
    std::function<void()> onKeepServer;
    std::function<void()> onMerge;

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Words the texts again in the interface language.
    void retranslate();

    QString m_documentTitle;
    QString m_serverModified;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_modified = nullptr;
    QPushButton* m_keepLocal = nullptr;
    QPushButton* m_keepServer = nullptr;
    QPushButton* m_mergeLater = nullptr;
};
