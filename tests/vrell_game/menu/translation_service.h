// The tests' translation-hosting service (translation_service.py) as a child process on
// loopback, speaking HTTPS with a certificate that a test authority made at test time with the
// openssl command. It inherits the test's network namespace, so its program must be one of the
// network test programs.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace MenuTest {

// The authority's certificate and the server's key pair, made once per test process.
struct TestCertificates {
  std::string caFile;
  std::string serverCert;
  std::string serverKey;
  bool made = false;
};

inline const TestCertificates &testCertificates() {
  static const TestCertificates certificates = [] {
    TestCertificates made;
    const std::string folder = KorvaneTest::scratchDir() + "certificates/";
    KorvaneTest::writeFile(folder + "server.ext", "subjectAltName=IP:127.0.0.1\n");
    made.caFile = folder + "ca.pem";
    made.serverCert = folder + "server.pem";
    made.serverKey = folder + "server.key";
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string commands =
        "cd '" + folder + "' && openssl req -x509" + ec +
        " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Korvane test authority' &&"
        " openssl req" +
        ec +
        " -keyout server.key -out server.csr -subj '/CN=127.0.0.1' &&"
        " openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 2 -extfile server.ext";
    made.made = std::system(("(" + commands + ") > openssl.log 2>&1").c_str()) == 0;
    return made;
  }();
  return certificates;
}

class TranslationService {
 public:
  // routesJson: path to the list of its replies in turn (see translation_service.py).
  TranslationService(const std::string &name, const std::string &routesJson) {
    const TestCertificates &certificates = testCertificates();
    if (!certificates.made) return;
    const std::string prefix = KorvaneTest::scratchDir() + "translation-service-" + name;
    logPath = prefix + ".log";
    const std::string routes = KorvaneTest::writeFile(prefix + ".json", routesJson);
    process = std::make_unique<KorvaneTest::ChildProcess>(
        std::string(KORVANE_SOURCE_DIR) + "/tests/vrell_game/menu/translation_service.py",
        std::vector<std::string>{"--port=0", "--cert=" + certificates.serverCert,
                                 "--key=" + certificates.serverKey, "--routes=" + routes,
                                 "--log=" + logPath},
        prefix);
    // A busy machine under the sanitizers may take a while to start an interpreter.
    if (!process->awaitOutput("\n", std::chrono::seconds(20))) return;
    const std::string line = process->output();
    if (line.rfind("listening ", 0) == 0) listeningPort = std::atoi(line.c_str() + 10);
  }

  bool running() const { return listeningPort > 0; }
  std::string errors() const { return process != nullptr ? process->errors() : "not started"; }
  std::string baseUrl() const { return "https://127.0.0.1:" + std::to_string(listeningPort); }
  // One JSON line per request: its path and Authorization header.
  std::string requests() const { return KorvaneTest::readFile(logPath); }

 private:
  std::unique_ptr<KorvaneTest::ChildProcess> process;
  std::string logPath;
  int listeningPort = 0;
};

}  // namespace MenuTest
