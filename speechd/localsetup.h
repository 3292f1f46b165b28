#pragma once

#include <QString>

namespace talvorin::speechd {

// What a user needs to try the program with this service, made in one
// folder (owner-only): a private CA (ca.pem), the service's certificate for
// 127.0.0.1 and localhost signed by it (server.pem, server.key), and
// talvorin.ini, the program's settings with keys of its own making, both
// services' addresses at https://127.0.0.1:port and ca_file, which the
// service reads its keys from too. Files already there are kept. port 0
// takes a port free now. Returns what went wrong, in English; empty when
// the folder is ready.
QString setUpLocalService(const QString &dir, int port);
// Whether the folder holds everything setUpLocalService makes.
bool isLocalServiceSetUp(const QString &dir);
// The port the folder's settings point at; 0 when they name none.
int portOfLocalService(const QString &dir);

} // namespace talvorin::speechd
