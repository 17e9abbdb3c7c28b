// The fake HTTP(S) servers that the network tests talk to, started once per
// test program on first use and stopped at exit.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Value.h"
#include "net/Http.h"
#include "support/FakeServer.h"
#include "support/TestSupport.h"

namespace nettest {

// The plain HTTP server.
testsupport::FakeServer& httpServer();
// The HTTPS server on 127.0.0.1 and its test CA (a PEM file path).
testsupport::FakeServer& tlsServer();
// The same certificate served on 127.0.0.2, whose address is not in it.
testsupport::FakeServer& tlsWrongNameServer();
const std::string& testCaFile();

std::string httpUrl(const std::string& path);
std::string httpsUrl(const std::string& path);

// An answer's body parsed as JSON (nothing, and a test failure, when it is not JSON).
core::Value parseJson(const std::string& body);
// A GET of the path on the plain server; the body parsed as JSON.
core::Value getJson(const std::string& url);
// The plain server's counters (/stats).
core::Value stats();

// A loopback port on which nothing listens.
int closedPort();

}  // namespace nettest
