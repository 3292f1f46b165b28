#include "speechd/localsetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvorin::speechd {

namespace {

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const int kCaDays = 3650;
// Clients refuse server certificates that last longer.
const int kServerDays = 825;

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Restricted before any byte is written: the file holds keys.
bool writePrivate(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(kOwnerOnly) &&
           file.write(bytes) == bytes.size();
}

template <typename Write> QByteArray pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!write(bio.get()))
        return QByteArray();
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, static_cast<int>(size));
}

bool addExtension(X509 *certificate, X509V3_CTX *context, int nid, const char *value) {
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, context, nid, value);
    const bool added = extension && X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for the key, named commonName, signed by the issuer (itself
// when none) with the extensions given as (nid, value).
Certificate makeCertificate(EVP_PKEY *key, const char *commonName, X509 *issuer,
                            EVP_PKEY *issuerKey, int days,
                            const QList<QPair<int, const char *>> &extensions) {
    Certificate certificate(X509_new(), X509_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    const bool made =
        X509_set_version(certificate.get(), 2) == 1 &&
        BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
        BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) &&
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) &&
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400L * days) &&
        X509_set_pubkey(certificate.get(), key) == 1 &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name) == 1;
    if (!made)
        return Certificate(nullptr, X509_free);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : certificate.get(), certificate.get(), nullptr,
                   nullptr, 0);
    for (const auto &[nid, value] : extensions) {
        if (!addExtension(certificate.get(), &context, nid, value))
            return Certificate(nullptr, X509_free);
    }
    if (X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        return Certificate(nullptr, X509_free);
    return certificate;
}

// Writes ca.pem, server.pem and server.key; the CA's own key is dropped once
// it has signed: nothing else is ever to be trusted through this CA.
QString makeCertificates(const QString &dir) {
    const Key caKey(EVP_RSA_gen(2048), EVP_PKEY_free);
    const Key serverKey(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!caKey || !serverKey)
        return "cannot make RSA keys";
    const Certificate ca =
        makeCertificate(caKey.get(), "Talvorin local speech CA", nullptr, nullptr, kCaDays,
                        {{NID_basic_constraints, "critical,CA:TRUE"},
                         {NID_key_usage, "critical,keyCertSign,cRLSign"},
                         {NID_subject_key_identifier, "hash"}});
    if (!ca)
        return "cannot make the CA certificate";
    const Certificate server =
        makeCertificate(serverKey.get(), "localhost", ca.get(), caKey.get(), kServerDays,
                        {{NID_basic_constraints, "CA:FALSE"},
                         {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                         {NID_ext_key_usage, "serverAuth"},
                         {NID_subject_key_identifier, "hash"},
                         {NID_authority_key_identifier, "keyid:always"}});
    if (!server)
        return "cannot make the server certificate";
    const QByteArray caPem = pem([&](BIO *b) { return PEM_write_bio_X509(b, ca.get()); });
    const QByteArray serverPem = pem([&](BIO *b) { return PEM_write_bio_X509(b, server.get()); });
    const QByteArray keyPem = pem([&](BIO *b) {
        return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    if (!writePrivate(dir + "/ca.pem", caPem) || !writePrivate(dir + "/server.pem", serverPem) ||
        !writePrivate(dir + "/server.key", keyPem))
        return "cannot write the certificates into " + dir;
    return QString();
}

// count characters drawn evenly from the alphabet.
QString randomText(const QString &alphabet, int count) {
    QString text;
    while (text.size() < count) {
        unsigned char byte = 0;
        if (RAND_bytes(&byte, 1) != 1)
            return QString();
        // Rejection keeps every character equally likely.
        if (byte < 256 - 256 % alphabet.size())
            text += alphabet[byte % alphabet.size()];
    }
    return text;
}

int freePort() {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (socket >= 0)
        ::close(socket);
    return port;
}

QString writeSettings(const QString &dir, int port) {
    const QString hex = QStringLiteral("0123456789abcdef");
    const QString alnum =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    const QString address = QString("https://127.0.0.1:%1").arg(port);
    const QString text = "; Talvorin 的设置，指向本机的 talvorin-speechd（" + address +
                         "）。\n"
                         "; 启动服务：talvorin-speechd --dir " +
                         dir +
                         "\n"
                         "; 用这些设置启动程序：TALVORIN_CONFIG=" +
                         dir +
                         "/talvorin.ini talvorin\n"
                         "[General]\n"
                         "; 本机服务的京东密钥（只在这台电脑上有效）\n"
                         "jd_app_key=" +
                         randomText(hex, 32) +
                         "\n"
                         "jd_secret_key=" +
                         randomText(hex, 32) +
                         "\n"
                         "jd_tts_endpoint=" +
                         address +
                         "\n"
                         "; 本机服务的百度密钥（只在这台电脑上有效）\n"
                         "baidu_api_key=" +
                         randomText(alnum, 24) +
                         "\n"
                         "baidu_secret_key=" +
                         randomText(alnum, 32) +
                         "\n"
                         "baidu_token_endpoint=" +
                         address +
                         "\n"
                         "baidu_tts_endpoint=" +
                         address +
                         "\n"
                         "; 本机服务的证书由这个 CA 签发\n"
                         "ca_file=" +
                         dir + "/ca.pem\n";
    if (!writePrivate(dir + "/talvorin.ini", text.toUtf8()))
        return "cannot write " + dir + "/talvorin.ini";
    return QString();
}

} // namespace

bool isLocalServiceSetUp(const QString &dir) {
    for (const char *file : {"ca.pem", "server.pem", "server.key", "talvorin.ini"}) {
        if (!QFileInfo(dir + "/" + file).isFile())
            return false;
    }
    return true;
}

QString setUpLocalService(const QString &dir, int port) {
    // A folder of the user's keeps its permissions; the files are theirs alone.
    if (!QFileInfo(dir).isDir() &&
        (!QDir().mkpath(dir) || !QFile::setPermissions(dir, kOwnerOnly | QFileDevice::ExeOwner)))
        return "cannot make the folder " + dir;
    if (!QFileInfo(dir + "/server.key").isFile() || !QFileInfo(dir + "/server.pem").isFile() ||
        !QFileInfo(dir + "/ca.pem").isFile()) {
        const QString problem = makeCertificates(dir);
        if (!problem.isEmpty())
            return problem;
    }
    if (QFileInfo(dir + "/talvorin.ini").isFile())
        return QString();
    if (port == 0)
        port = freePort();
    if (port <= 0)
        return "cannot find a free port on 127.0.0.1";
    return writeSettings(dir, port);
}

int portOfLocalService(const QString &dir) {
    const QSettings settings(dir + "/talvorin.ini", QSettings::IniFormat);
    return QUrl(settings.value("jd_tts_endpoint").toString()).port(0);
}

} // namespace talvorin::speechd
