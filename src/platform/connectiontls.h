#pragma once

#include "platform/connection.h"

// Opens the session over TLS only, with the server's certificate checked against params.SslCa
// and the host name: a server without TLS, with a certificate of another authority or for
// another name is refused (EDatabaseError, as any refused session).
void OpenVerifiedTls(TConnection& connection, const TConnectionParams& params);
