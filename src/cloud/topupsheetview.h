#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/accountrecords.h"

class QProgressBar;
class QPushButton;

// The sheet from which the user buys more AI tokens on the Tessaramind web site: the
// account's usage, two fixed token packages and, per package, a button that opens the
// site's billing page for it in the browser. It sends nothing to the platform and keeps
// no state: it shows the quota and top-up settings it was made with.
class TopUpSheetView : public QWidget {
    Q_OBJECT
public:
    struct Package {
        QString id; // sent to the billing page
        qint64 tokens = 0;
        QString priceDisplay; // shown exactly as written
        bool highlight = false;
        QString note;
    };

    // siteRoot: the platform's site, whose "/app" page is the billing page.
    TopUpSheetView(const std::optional<TokenTopUpInfo>& topUp, const std::optional<QuotaInfo>& quota,
                   std::function<void()> onDismiss, const QString& siteRoot, QWidget* parent = nullptr);

    // "tokens_50k" (50,000, "5,00 €") and "tokens_200k" (200,000, "18,00 €", emphasised).
    static QList<Package> defaultPackages();

    // The billing page for a package: the top-up's account address when it has one and
    // it is a safe web address, else the site's fixed billing page; every "package" item
    // of its query is replaced by one for the package, at the end. None when no address
    // results.
    static std::optional<QUrl> checkoutURL(const std::optional<TokenTopUpInfo>& topUp, const QString& packageID,
                                           const QString& siteRoot);

    // Hands an address to the desktop (the default browser unless replaced).
    std::function<bool(const QUrl&)> openUrl;

    QList<QPushButton*> buyButtons() const { return m_buyButtons; }
    QPushButton* closeButton() const { return m_close; }
    // The usage bar; null without a quota or with a limit of 0.
    QProgressBar* usageBar() const { return m_usageBar; }

private:
    // Makes the sheet's pane, replacing the one before.
    void build();
    QWidget* quotaBlock(const QuotaInfo& quota);
    QWidget* packageCard(const Package& package);
    void openCheckout(const Package& package);

    std::optional<TokenTopUpInfo> m_topUp;
    std::optional<QuotaInfo> m_quota;
    std::function<void()> m_onDismiss;
    QString m_siteRoot;
    QList<Package> m_packages;
    QList<QPushButton*> m_buyButtons;
    QWidget* m_pane = nullptr;
    QPushButton* m_close = nullptr;
    QProgressBar* m_usageBar = nullptr;
};
