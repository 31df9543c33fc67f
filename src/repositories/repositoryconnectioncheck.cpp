/*
 * Words a connection check's title and detail on demand: the check holds table keys and arguments,
 * and text() looks them up at each call, so no worded string is ever stored.
 */
#include "repositoryconnectioncheck.h"

#include "settings/l10n.h"

QString RepositoryCheckText::text() const
{
    if (args.isEmpty())
        return L10n::f(key);
    // Arguments that are keys are looked up now, so they follow the language just as the outer
    // text does.
    QList<FormatArg> worded;
    worded.reserve(args.size());
    for (const Arg& arg : args) {
        if (const Key* inner = std::get_if<Key>(&arg))
            worded.append(L10n::f(inner->key));
        else
            worded.append(std::get<FormatArg>(arg));
    }
    return L10n::f(key, worded);
}

bool RepositoryCheckText::operator==(const RepositoryCheckText& other) const
{
    return key == other.key && args == other.args;
}

QString RepositoryConnectionCheck::detail() const
{
    // An error takes precedence over detailText.
    return error ? error->description() : detailText.text();
}

RepositoryConnectionCheck RepositoryConnectionCheck::idle()
{
    return RepositoryConnectionCheck{
        RepositoryConnectionCheckStatus::idle,
        {QStringLiteral("services.repository.not_checked_yet"), {}},
        {QStringLiteral("services.repository.not_checked_yet_detail"), {}},
        std::nullopt,
        std::nullopt,
    };
}

bool RepositoryConnectionCheck::operator==(const RepositoryConnectionCheck& other) const
{
    // Compares keys, not worded texts; checkedAt counts too, so equal results from different
    // moments differ.
    return status == other.status && titleText == other.titleText && detailText == other.detailText
        && error == other.error && checkedAt == other.checkedAt;
}
