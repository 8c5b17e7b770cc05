// With a certificate and key the port speaks TLS only: wss:// for the
// protocol and https:// for the routes. The test makes its own self-signed
// certificate with the OpenSSL API.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <string>

#include "tests/server/server_fixture.h"

namespace vesk::testing {
namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files.
bool MakeSelfSignedCertificate(const std::filesystem::path& certificate,
                               const std::filesystem::path& key) {
  // The key pair and the certificate are both made before either is checked, so the two frees at
  // the end run on every path. OpenSSL's free functions accept null, which covers a failure of one
  // or both.
  EVP_PKEY* pair = EVP_EC_gen("P-256");
  X509* x509 = X509_new();
  bool made = pair && x509;
  if (made) {
    // The version field counts from zero, so 2 means X.509 v3, the version that may carry the
    // extensions added below.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Valid from one minute ago to one hour ahead, so a small step of the clock does not make it
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pair);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equals subject, which is what makes it self-signed. The name belongs to the
    // certificate and is not freed here.
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    // CA:TRUE lets the certificate act as its own trust anchor. The alternative name is an IP
    // entry because the clients connect to an address, not to a host name.
    for (const auto& [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                                     std::pair{NID_subject_alt_name, "IP:127.0.0.1"}}) {
      X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
      // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
      made = made && extension && X509_add_ext(x509, extension, -1);
      X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers every field and extension set above.
    made = made && X509_sign(x509, pair, EVP_sha256()) > 0;
  }
  if (made) {
    BIO* out = BIO_new_file(certificate.c_str(), "w");
    made = out && PEM_write_bio_X509(out, x509);
    BIO_free(out);
    out = BIO_new_file(key.c_str(), "w");
    // No cipher is given, so the key is written unencrypted and can be loaded without a
    // passphrase.
    made =
        made && out && PEM_write_bio_PrivateKey(out, pair, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(out);
  }
  X509_free(x509);
  EVP_PKEY_free(pair);
  return made;
}

class TlsTest : public ServerFixture {
 protected:
  TlsTest() {
    certificate_ = folder_.Path() / "server.crt";
    const std::filesystem::path key = folder_.Path() / "server.key";
    EXPECT_TRUE(MakeSelfSignedCertificate(certificate_, key));
    server::ServerSettings settings = Settings();
    settings.tlsCertificate = certificate_;
    settings.tlsKey = key;
    // Both PEM files have to be on disk before this call, since the settings hold only their
    // paths.
    StartServer(std::move(settings));
    trusting_.trustedCertificate = certificate_.string();
  }

  std::filesystem::path certificate_;
  ClientOptions trusting_;
};

TEST_F(TlsTest, TheProtocolAndTheRoutesGoOverTls) {
  Device mira = SignUp("mira@example.com", trusting_);
  ASSERT_TRUE(mira.client);
  ASSERT_TRUE(Succeeded(mira->Ask({{"op", "write"}, {"path", "a"}, {"value", "over tls"}})));
  EXPECT_EQ(mira->Ask({{"op", "read"}, {"path", "a"}})["value"], "over tls");

  const HttpResult health = HttpGet(Port(), "/healthz", certificate_.string());
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok");
}

TEST_F(TlsTest, APlainClientGetsNothingAndTheServerGoesOn) {
  // Default options name no certificate, so this client speaks plain WebSocket to the TLS port.
  EXPECT_FALSE(TestClient::Connect(Port())) << "no upgrade without TLS";
  EXPECT_EQ(HttpGet(Port(), "/healthz").status, 0);
  // A full sign-up and write over TLS after the two failed attempts shows that they did not stop
  // the server.
  Device mira = SignUp("mira@example.com", trusting_);
  ASSERT_TRUE(mira.client);
  EXPECT_TRUE(Succeeded(mira->Ask({{"op", "write"}, {"path", "a"}, {"value", 1}})));
}

TEST(TlsFiles, ACertificateThatCannotBeReadStopsTheStartWithOneLine) {
  TempFolder folder;
  server::ServerSettings settings;
  settings.port = 0;
  settings.backend.dataFolder = folder.Path() / "data";
  settings.tlsCertificate = folder.Path() / "missing.crt";
  settings.tlsKey = folder.Path() / "missing.key";
  server::Server server(std::move(settings));
  std::string error;
  EXPECT_FALSE(server.Start(error));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(error.rfind("cannot use the TLS certificate ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vesk::testing
