#pragma once

#include <QString>

// The account of the private server (scripts/db): the operating-system user running the
// program, which the server admits through its socket without a password. QV_DB_USER overrides.
QString PrivateServerUser();
