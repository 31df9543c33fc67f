/*
 * Defines the vault's logging category, with debug messages off by default.
 */
#include "vaultlog.h"

Q_LOGGING_CATEGORY(lcVault, "quillmere.vault", QtInfoMsg)
