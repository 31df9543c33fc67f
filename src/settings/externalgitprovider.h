#pragma once

#include <QList>
#include <QString>

#include "foundation/rawvalue.h"

// The Git hosting services on which an external repository can live.
enum class ExternalGitProvider { github, gitea, bitbucket, gitbucket };

QString rawValue(ExternalGitProvider provider);
template <>
const QList<ExternalGitProvider>& allCases<ExternalGitProvider>();

namespace ExternalGitProviders {

// Root of the provider's web site: "https://", no path, no trailing "/".
QString defaultServerURL(ExternalGitProvider provider);

// Texts the preferences and the repository browser show for a provider, in the
// interface language (else English).
QString shortDescription(ExternalGitProvider provider);
QString tokenFieldLabel(ExternalGitProvider provider);
QString authHelpText(ExternalGitProvider provider);

} // namespace ExternalGitProviders
