/*
 * Lays out a tinted banner: a painted bolt icon, a title over a wrapping message, and a button
 * that runs the callback given at construction. The constructor creates the texts empty and
 * retranslate fills them, both at the end of construction and whenever the localization bus
 * announces a new version. A click only runs the callback; the banner doesn't hide itself.
 */
#include "vaultindexrequiredhint.h"

#include "settings/l10n.h"
#include "settings/localizationbus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The banner's style sheet spells out the same red, green and blue by itself, so a change of
// colour has to be made in both places.
const QColor orange(255, 149, 0);

// A bolt in a circle, drawn in orange.
QPixmap boltCircle(int size, qreal ratio)
{
    // The pixmap has size times ratio real pixels, while the device pixel ratio lets the painter
    // work in logical units. At size 20 and ratio 2 it is 40 pixels wide but is drawn on as 20.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(orange, 1.5));
    // Inset by 1 so that the pen isn't cut off: at size 20 the circle runs from 1 to 19, and its
    // 1.5 wide line reaches from 0.25 to 19.75.
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    const qreal s = size;
    QPainterPath bolt;
    bolt.moveTo(s * 0.56, s * 0.18);
    bolt.lineTo(s * 0.30, s * 0.56);
    bolt.lineTo(s * 0.49, s * 0.56);
    bolt.lineTo(s * 0.43, s * 0.84);
    bolt.lineTo(s * 0.70, s * 0.44);
    bolt.lineTo(s * 0.51, s * 0.44);
    bolt.closeSubpath();
    painter.fillPath(bolt, orange);
    return pixmap;
}

} // namespace

VaultIndexRequiredHint::VaultIndexRequiredHint(std::function<void()> onEnableIndex, QWidget* parent)
    : QFrame(parent)
    , m_onEnableIndex(std::move(onEnableIndex))
{
    setObjectName(QStringLiteral("vaultIndexRequiredHint"));
    setAttribute(Qt::WA_StyledBackground);
    // The name selector keeps the background off the labels and the button inside. An alpha of 31
    // out of 255 is about 12 percent.
    setStyleSheet(QStringLiteral("#vaultIndexRequiredHint { background: rgba(255, 149, 0, 31); border-radius: 8px; }"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(boltCircle(20, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("indexRequiredTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(12);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("indexRequiredMessage"));
    QFont messageFont = m_message->font();
    messageFont.setPointSizeF(11);
    m_message->setFont(messageFont);
    m_message->setWordWrap(true);
    m_message->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    // The stretch of 1 gives the texts the width that the icon and the button leave, which is the
    // width the message wraps to.
    row->addLayout(texts, 1);

    m_enable = new QPushButton(this);
    // Keeps Return from pressing this button when the banner sits in a dialog.
    m_enable->setAutoDefault(false);
    m_enable->setObjectName(QStringLiteral("enableIndexButton"));
    row->addWidget(m_enable, 0, Qt::AlignVCenter);
    connect(m_enable, &QPushButton::clicked, this, [this] {
        if (m_onEnableIndex)
            m_onEnableIndex();
    });
    retranslate();
    connect(&LocalizationBus::shared(), &LocalizationBus::versionChanged, this, &VaultIndexRequiredHint::retranslate);
}

void VaultIndexRequiredHint::retranslate()
{
    m_title->setText(L10n::f(QStringLiteral("vault.index_required.title")));
    m_message->setText(L10n::f(QStringLiteral("vault.index_required.message")));
    m_enable->setText(L10n::f(QStringLiteral("vault.index_required.enable")));
}
