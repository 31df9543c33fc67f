#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "accountkeydialog.h"
#include "platform/accountrecords.h"
#include "topupsheetview.h"

class HttpAccess;
class HttpReply;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class TessaramindService;

// The user's connection to Tessaramind: whether the program is connected, whose account
// it is and on which plan, the connection error, the AI usage of the month and where
// more AI-token credit is bought. It holds no account data of its own: everything is
// read from the client, and the view follows the client's changes. Each time the view
// comes on screen it connects the client.
//
// Connect and Reconnect ask for the account key (AccountKeyDialog), which goes into the
// secure store, and then connect; Disconnect asks first.
class TessaramindStatusView : public QWidget {
    Q_OBJECT
public:
    enum class Section { disconnected, connecting, connected, error };

    explicit TessaramindStatusView(TessaramindService& service, QWidget* parent = nullptr);
    ~TessaramindStatusView() override;

    // Closes the view's sheet (both close buttons); set by the presenter.
    std::function<void()> onDismiss;
    // Hands the top-up sheet's addresses to the desktop (the browser unless replaced).
    std::function<bool(const QUrl&)> openUrl;

    // The account name: the display name when present (even empty), else the user name,
    // else "Connected User".
    static QString accountName(const std::optional<TessaramindUser>& user);
    // The tier badge: "Free" (also without a user), "Plus" or "Pro".
    static QString tierLabel(const std::optional<TessaramindUser>& user);
    // Red below 5 % left (and for a limit of 0 or less), orange below 25 %, blue otherwise.
    static QColor monthlyQuotaTint(const MonthlyTokenQuota& monthly);
    // The used count of the monthly block: the given one, else limit - remaining, at least 0.
    static qint64 monthlyUsed(const MonthlyTokenQuota& monthly);

    // --- What is shown (tests)
    Section section() const { return m_section; }
    QPushButton* connectButton() const { return m_connectButton; }
    QPushButton* disconnectButton() const { return m_disconnectButton; }
    QPushButton* tryAgainButton() const { return m_tryAgainButton; }
    QPushButton* reconnectButton() const { return m_reconnectButton; }
    QPushButton* topUpButton() const { return m_topUpButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QLabel* accountNameLabel() const { return m_nameLabel; }
    QLabel* tierBadge() const { return m_tierBadge; }
    QLabel* renewalLabel() const { return m_renewalLabel; }
    QLabel* errorMessageLabel() const { return m_errorMessage; }
    QLabel* errorCodeLabel() const { return m_errorCode; }
    QLabel* avatarLabel() const { return m_avatar; }
    QWidget* usageSection() const { return m_usage; }
    QProgressBar* requestsBar() const { return m_requestsBar; }
    QProgressBar* tokensBar() const { return m_tokensBar; }
    // Whether the avatar shows the account's picture (not the person symbol).
    bool showsAvatarPicture() const { return !m_avatarPixmap.isNull(); }
    AccountKeyDialog* accountKeyDialog() const { return m_keyDialog; }
    QMessageBox* disconnectConfirmation() const { return m_disconnectBox; }
    TopUpSheetView* topUpSheet() const { return m_topUpSheet; }

    // The largest avatar picture taken; a longer reply is dropped.
    static constexpr qint64 maxAvatarBytes = 2 * 1024 * 1024;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    // Words the texts again in the interface language.
    void retranslate();
    void wordDisconnectBox(QMessageBox& box);
    QWidget* disconnectedView(QWidget* parent);
    QWidget* connectingView(QWidget* parent);
    QWidget* connectedView(QWidget* parent);
    QWidget* errorView(QWidget* parent);
    QWidget* quotaSection(const QuotaInfo& quota, QWidget* parent);
    QLabel* makeAvatar(QWidget* parent);
    void loadAvatar(const std::optional<QString>& address);
    void presentConnectDialog();
    void confirmDisconnect();
    void presentTopUp();
    void dismiss();

    TessaramindService& m_service;
    Section m_section = Section::disconnected;
    bool m_rebuildPending = false;
    QScrollArea* m_scroll = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_headerClose = nullptr;

    QPointer<QPushButton> m_connectButton;
    QPointer<QPushButton> m_disconnectButton;
    QPointer<QPushButton> m_tryAgainButton;
    QPointer<QPushButton> m_reconnectButton;
    QPointer<QPushButton> m_topUpButton;
    QPointer<QLabel> m_nameLabel;
    QPointer<QLabel> m_tierBadge;
    QPointer<QLabel> m_renewalLabel;
    QPointer<QLabel> m_errorMessage;
    QPointer<QLabel> m_errorCode;
    QPointer<QLabel> m_avatar;
    QPointer<QWidget> m_usage;
    QPointer<QProgressBar> m_requestsBar;
    QPointer<QProgressBar> m_tokensBar;

    QPointer<AccountKeyDialog> m_keyDialog;
    QPointer<QMessageBox> m_disconnectBox;
    QPointer<TopUpSheetView> m_topUpSheet;

    HttpAccess* m_network = nullptr;
    QPointer<HttpReply> m_avatarReply;
    QUrl m_avatarUrl;
    QPixmap m_avatarPixmap;
};
