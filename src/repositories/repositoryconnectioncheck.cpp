#include "repositoryconnectioncheck.h"

#include "foundation/recordequality.h"
#include "settings/l10n.h"

RepositoryConnectionCheck RepositoryConnectionCheck::idle()
{
    return RepositoryConnectionCheck{
        RepositoryConnectionCheckStatus::idle,
        L10n::f(QStringLiteral("services.repository.not_checked_yet")),
        L10n::f(QStringLiteral("services.repository.not_checked_yet_detail")),
        std::nullopt,
    };
}

bool RepositoryConnectionCheck::operator==(const RepositoryConnectionCheck& other) const
{
    using RecordEquality::sameText;
    return status == other.status && sameText(title, other.title) && sameText(detail, other.detail)
        && checkedAt == other.checkedAt;
}
