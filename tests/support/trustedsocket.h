#pragma once

#include <QString>

// The socket scripts/db gives a data folder, checked by the scripts' own rule (qv_db_trusted_socket
// in scripts/common.sh) that a server there is this user's; the socket's path also when none is
// there. A socket that is not to be trusted (another user's, or in a folder others can change)
// throws std::runtime_error with the reason and what to do. The tests' fixture finds its server so
// when QV_DB_SOCKET is not set.
QString TrustedServerSocket(const QString& dataDir);
