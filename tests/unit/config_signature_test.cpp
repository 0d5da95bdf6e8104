// Signing configurations with a configuration key: loading the key, the
// signature's form (checked by OpenSSL itself), finding the key a launcher
// was built with, and the signature block behind the trailer.

#include "configure/config_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configure/configuration_key.h"
#include "core/trailer.h"
#include "tests/unit/test_images.h"
#include "tests/unit/test_keys.h"

namespace drovanix::configure {
namespace {

using testing::configurationKeyPem;
using testing::configurationKeyPoint;
using testing::withConfigurationKeyRecord;

const Bytes& launcherImage = testing::smallLauncherImage();
const Bytes trailer = testing::v1Trailer("rustdesk-qs-licensed-abc.exe");

ConfigurationKey loaded(const char* pem) {
  Result<ConfigurationKey> key = ConfigurationKey::fromPem(pem);
  EXPECT_TRUE(key.ok()) << key.error().text();
  return std::move(key).value();
}

TEST(ConfigurationKeyTest, BothPemFormsGiveThePublicPointOpensslGives) {
  EXPECT_EQ(loaded(configurationKeyPem).publicPoint(), configurationKeyPoint());
  // The same curve in the older "EC PRIVATE KEY" form.
  const char* sec1 = R"(-----BEGIN EC PRIVATE KEY-----
MHcCAQEEICYLM8ibHp97J2I8z+7dDtejlCu9BH+VXpl7xWaaPEwNoAoGCCqGSM49
AwEHoUQDQgAEFumDkesj8R7lWbJybYt952LYjVGXeWwhwEK9f687YHoYaFiPiIrR
HYKhjla6ltn+uGaaTvNpWq+JPjVo8MF5rg==
-----END EC PRIVATE KEY-----
)";
  const Bytes point = loaded(sec1).publicPoint();
  ASSERT_EQ(point.size(), 64u);
  EXPECT_EQ(point.substr(0, 4), Bytes("\x16\xe9\x83\x91"));
  EXPECT_EQ(point.substr(60), Bytes("\xf0\xc1\x79\xae"));
}

TEST(ConfigurationKeyTest, RefusesWhatIsNoUnencryptedP256PrivateKey) {
  struct Case {
    std::string name;
    std::string pem;
    std::string error;
  };
  const std::string p384 = R"(-----BEGIN PRIVATE KEY-----
MIG2AgEAMBAGByqGSM49AgEGBSuBBAAiBIGeMIGbAgEBBDCGiHR5bMrWDkbpWv7O
j1X+gCgzdYyoRDDnMgbM+GsY1FmpnPc7ho5Q3EOROHHFCIahZANiAAQ97xy+CPn0
UraNo9fhsKMhM2CSXHPcw7FM9vSS1Jts3EywgpzDWPLc0VHcuc3lGH94onj51l5w
hua/GbJHr4FBT0OWc+Ina2brT86z9XiZaiqcN2qEliU7zliznMlU39A=
-----END PRIVATE KEY-----
)";
  const std::string ed25519 = R"(-----BEGIN PRIVATE KEY-----
MC4CAQAwBQYDK2VwBCIEINtLfuC/hYN63XLEjpyrs6+4xZoGVq74LIjCaN7pOKm8
-----END PRIVATE KEY-----
)";
  // The first key, encrypted with the passphrase "x".
  const std::string encrypted = R"(-----BEGIN ENCRYPTED PRIVATE KEY-----
MIHsMFcGCSqGSIb3DQEFDTBKMCkGCSqGSIb3DQEFDDAcBAgMFKRetPLTiwICCAAw
DAYIKoZIhvcNAgkFADAdBglghkgBZQMEASoEEBK6wJ28b8Xe3eyBbL9h7/oEgZDj
u4lhXwpI+wDLNpzmBb2y2ceDLRkIx7Cz0n/l5utLaHO4r93LbYu920InzY8OSb3P
7XIM6Zk3X26qoS1xF0iGmeO0Pl+H4DFqjluOZOjp5BU+xJymSimcS7HAeTOv9Al8
KUNsNb5KRyfU94lc9RylCu5pmVQS14vNeSv3SKMONIxsg/4f8LEdAzOiZUb2VwI=
-----END ENCRYPTED PRIVATE KEY-----
)";
  // Its public half, which is what a launcher is built with.
  const std::string publicHalf = R"(-----BEGIN PUBLIC KEY-----
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAETdEcFLsvc6FapNE+gAXYqGpmBoPE
Z9dRzZQhR9ysVtu8K05sclkGfYLiL4JZ/if/C/9rawQiLoaqQwBsM9YtQw==
-----END PUBLIC KEY-----
)";
  for (const Case& c : std::vector<Case>{
           {"P-384", p384, "not an ECDSA P-256 key"},
           {"Ed25519", ed25519, "not an ECDSA P-256 key"},
           {"encrypted", encrypted, "not an unencrypted PEM private key"},
           {"public key", publicHalf, "not an unencrypted PEM private key"},
           {"empty", "", "not an unencrypted PEM private key"},
           {"cut off", Bytes(configurationKeyPem).substr(0, 100),
            "not an unencrypted PEM private key"}}) {
    SCOPED_TRACE(c.name);
    Result<ConfigurationKey> key = ConfigurationKey::fromPem(c.pem);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().text(), c.error);
  }
}

TEST(ConfigurationKeyTest, SignatureIsRawRAndSThatOpensslVerifies) {
  const ConfigurationKey key = loaded(configurationKeyPem);
  Result<Bytes> signature = key.sign(trailer);
  ASSERT_TRUE(signature.ok()) << signature.error().text();
  ASSERT_EQ(signature.value().size(), 64u);
  EXPECT_TRUE(testing::opensslVerifies(configurationKeyPoint(), trailer, signature.value()));

  Bytes changed = trailer;
  changed[5] ^= 1;
  EXPECT_FALSE(testing::opensslVerifies(configurationKeyPoint(), changed, signature.value()));
  EXPECT_FALSE(testing::opensslVerifies(testing::otherConfigurationKeyPoint(), trailer, signature.value()));
}

TEST(BuiltInConfigurationKeyTest, IsTheRecordInTheExecutableItself) {
  struct Case {
    std::string name;
    Bytes launcher;
    Result<Bytes> key;
  };
  const Bytes built = withConfigurationKeyRecord(launcherImage, configurationKeyPoint());
  const Bytes record = "DROVANIX_CONFIG_KEY_P256" + configurationKeyPoint();
  for (const Case& c : std::vector<Case>{
           {"none", launcherImage, Bytes()},
           {"built in", built, configurationKeyPoint()},
           {"built in, configured", built + trailer, configurationKeyPoint()},
           // A record in a configuration or certificate behind the
           // executable is outside input, not what the launcher was built with.
           {"only behind the executable", launcherImage + testing::v1Trailer(record), Bytes()},
           {"two records",
            [&] {
              Bytes image = built;
              image.replace(0x380, record.size(), record);
              return image;
            }(),
            Error("the launcher carries more than one configuration key record")},
           {"cut off by the end of the section",
            [&] {
              Bytes image = launcherImage;
              image.replace(image.size() - 40, 40, record.substr(0, 40));
              return image;
            }(),
            Error("the launcher's configuration key record is cut off")},
           {"not an executable", Bytes("MZ"), Error("executable is too short for a DOS header")}}) {
    SCOPED_TRACE(c.name);
    Result<Bytes> key = builtInConfigurationKey(c.launcher);
    ASSERT_EQ(key.ok(), c.key.ok()) << key.error().text();
    if (key.ok()) {
      EXPECT_EQ(key.value(), c.key.value());
    } else {
      EXPECT_EQ(key.error().text(), c.key.error().text());
    }
  }
}

TEST(KeySignedConfigurationTest, IsTheTrailerThenItsSignatureThenTheMagic) {
  const Bytes launcher = withConfigurationKeyRecord(launcherImage, configurationKeyPoint());
  Result<Bytes> keySigned = keySignedConfiguration(trailer, loaded(configurationKeyPem), launcher);
  ASSERT_TRUE(keySigned.ok()) << keySigned.error().text();
  const Bytes& out = keySigned.value();
  ASSERT_EQ(out.size(), trailer.size() + 64 + 18);
  EXPECT_EQ(out.substr(0, trailer.size()), trailer);
  EXPECT_TRUE(testing::opensslVerifies(configurationKeyPoint(), trailer, out.substr(trailer.size(), 64)));
  EXPECT_EQ(out.substr(trailer.size() + 64), "DROVANIX_SIGNED_V1");
}

TEST(KeySignedConfigurationTest, RefusesALauncherThatWouldRefuseTheSignature) {
  struct Case {
    std::string name;
    Bytes launcher;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"no key built in", launcherImage,
            "the launcher carries no configuration key; --config-key needs a launcher built "
            "with DROVANIX_CONFIG_PUBLIC_KEY"},
           {"another key built in",
            withConfigurationKeyRecord(launcherImage, testing::otherConfigurationKeyPoint()),
            "--config-key is not the configuration key built into the launcher"}}) {
    SCOPED_TRACE(c.name);
    Result<Bytes> out = keySignedConfiguration(trailer, loaded(configurationKeyPem), c.launcher);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().text(), c.error);
  }
}

}  // namespace
}  // namespace drovanix::configure
