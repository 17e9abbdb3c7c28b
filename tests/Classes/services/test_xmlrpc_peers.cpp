// Answers written by an independent peer (Python's xmlrpc module, see
// fixtures/xmlrpc/make_fixtures.py) and the zubrik-rpc tool.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "crypto/Crypto.h"
#include "json/Json.h"
#include "services/XMLRPCJson.h"
#include "services/XMLRPCResponse.h"
#include "support/TestSupport.h"
#include "test_xmlrpc_support.h"

namespace {

using core::Value;
using namespace std::string_literals;
using testsupport::shellQuoted;

std::string fixture(const std::string& name) {
    return testsupport::sourceDir() + "/tests/Classes/services/fixtures/xmlrpc/" + name;
}

// What zubrik-rpc decode prints, as a value.
Value describe(const XMLRPCResponse& r) {
    // The order of these keys matters: difference() compares dictionaries in order, and the
    // large-answer test compares the tool's output as text. There is no error entry here, so this
    // fits answers that parsed; for a parse error the tool prints "error" in place of "value".
    Value out = Value::dict();
    out.set("fault", r.isFault());
    out.set("parseError", r.isParseError());
    out.set("value", XMLRPCJson::toJsonValue(r.object()));
    return out;
}

// The parameter is a fixture's base name, without directory or extension.
class PythonAnswers : public testing::TestWithParam<const char*> {};

TEST_P(PythonAnswers, DecodeToTheSameValues) {
    const std::string name = GetParam();
    const std::string doc = testsupport::readFile(fixture(name + ".xml"));
    // Stops here with the fixture's name, since an empty document would otherwise surface below as
    // a puzzling parse failure.
    ASSERT_FALSE(doc.empty()) << "missing fixture " << name << ".xml";
    core::Result<Value> expected = json::parse(testsupport::readFile(fixture(name + ".json")));
    ASSERT_TRUE(expected.ok()) << expected.error().describe();

    XMLRPCResponse r(doc);
    ASSERT_FALSE(r.isParseError()) << r.parseError().describe();
    // An empty text means equal. Kinds count too, so an integer 1 where the peer's JSON has 1.0 or
    // true is reported with its path.
    EXPECT_EQ(xmlrpctest::difference(describe(r), *expected), "");
}

// Named after the fixture: "py_nested" runs as Fixtures/PythonAnswers.DecodeToTheSameValues/Nested.
std::string fixtureTestName(const testing::TestParamInfo<const char*>& info) {
    std::string name;
    bool upper = true;
    const char* c = info.param;
    // strncmp gives 0 on a match, so the shared prefix is skipped and "py_ints" becomes "Ints".
    if (std::strncmp(c, "py_", 3) == 0) c += 3;
    for (; *c; ++c) {
        // An underscore is dropped and only marks the next letter for upper case: "py_two_words"
        // would give "TwoWords". Names that differ only in underscores or in the case after them
        // can therefore collide, and GoogleTest needs them unique within the suite.
        if (*c == '_') {
            upper = true;
            continue;
        }
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char first.
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        upper = false;
    }
    return name;
}

// A new fixture runs only once its name is listed here, next to its .xml and .json files.
INSTANTIATE_TEST_SUITE_P(Fixtures, PythonAnswers,
                         testing::Values("py_ints", "py_doubles", "py_booleans", "py_strings", "py_nested",
                                         "py_base64", "py_dates", "py_fault"),
                         fixtureTestName);

// Reads the fault through code() and fault() rather than the whole object: the code must be an
// integer, not the text "20", and the entities in the message must come out as plain characters.
TEST(PythonAnswersFault, CodeAndText) {
    XMLRPCResponse r(testsupport::readFile(fixture("py_fault.xml")));
    ASSERT_TRUE(r.isFault());
    EXPECT_EQ(xmlrpctest::difference(r.code(), Value(20)), "");
    EXPECT_EQ(xmlrpctest::difference(r.fault(), Value("Login & <session> lost")), "");
}

// ---- the zubrik-rpc tool -------------------------------------------------------------

struct RpcToolRun {
    // The exit status, or -1 when the command did not exit normally.
    int status = -1;
    std::string out, err;
};

std::string toolPath() { return testsupport::buildDir() + "/tools/rpc/zubrik-rpc"; }

// Runs zubrik-rpc (or the program `exe`) with the arguments, `input` on standard input.
RpcToolRun runTool(const std::vector<std::string>& args, const std::string& input = "", const std::string& program = "") {
    const std::string exe = program.empty() ? toolPath() : program;
    // This does not stop the run: a missing program is reported here, and the shell then fails to
    // start it, so the caller's own checks fail as well.
    EXPECT_TRUE(std::filesystem::exists(exe)) << exe << " is not built";
    // Input and both outputs pass through files rather than pipes, so a large answer cannot leave
    // the test and the tool waiting on each other.
    testsupport::TempDir dir;
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the shell opens it. Binary mode keeps the bytes as given.
        std::ofstream(dir.file("in"), std::ios::binary) << input;
    }
    std::string cmd = shellQuoted(exe);
    // Each argument is quoted by itself, so JSON full of quotes, braces and spaces reaches the
    // tool as one argument.
    for (const std::string& a : args) cmd += " " + shellQuoted(a);
    cmd += " <" + shellQuoted(dir.file("in")) + " >" + shellQuoted(dir.file("out")) + " 2>" + shellQuoted(dir.file("err"));
    RpcToolRun run;
    const int rc = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code, so an exit with 2 has to be unpacked
    // before it can be compared with 2.
    run.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    run.out = testsupport::readFile(dir.file("out"));
    run.err = testsupport::readFile(dir.file("err"));
    return run;
}

using xmlrpctest::kCallHead;

// The tool keeps the encoder's distinction: no third argument gives no params element, while "[]"
// gives an empty one. It also ends the document with a line feed that the encoder itself does not
// write.
TEST(ZubrikRpcTool, EncodeWithoutParams) {
    RpcToolRun r = runTool({"encode", "logout_user"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCallHead + "logout_user</methodName></methodCall>\n");
    r = runTool({"encode", "logout_user", "[]"});
    EXPECT_EQ(r.out, kCallHead + "logout_user</methodName><params></params></methodCall>\n");
}

TEST(ZubrikRpcTool, EncodeMapsJsonKinds) {
    xmlrpctest::ScopedTimeZone tz("UTC-3");  // inherited by the tool
    // Objects whose key is $date or $base64 become dateTime and base64 values, whereas {"k":
    // false} becomes a struct. The null has no element of its own and comes out as an empty
    // string.
    RpcToolRun r = runTool({"encode", "m",
                     R"(["a<b", 7, 1.5, true, [1], {"k": false}, {"$date": "2013-03-05T09:04:07"}, {"$base64": "aGk="}, null])"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCallHead +
                         "m</methodName><params>"
                         "<param><value><string>a&lt;b</string></value></param>"
                         "<param><value><i4>7</i4></value></param>"
                         "<param><value><i4>1.5</i4></value></param>"
                         "<param><value><boolean>true</boolean></value></param>"
                         "<param><value><array><data><value><i4>1</i4></value></data></array></value></param>"
                         "<param><value><struct><member><name>k</name><value><boolean>false</boolean></value>"
                         "</member></struct></value></param>"
                         "<param><value><dateTime.iso8601>20130305T09:04:07</dateTime.iso8601></value></param>"
                         "<param><value><base64>aGk=</base64></value></param>"
                         "<param><value><string></string></value></param>"
                         "</params></methodCall>\n");
}

TEST(ZubrikRpcTool, EncodeRejectsBadParams) {
    // In turn: an object where a list is needed, JSON that breaks off, a date that cannot be read,
    // and text that is not base64. The last two parse as JSON and fail only when mapped to values.
    for (const char* bad : {"{\"a\":1}", "[1,", "[{\"$date\":\"yesterday\"}]", "[{\"$base64\":\"*\"}]"}) {
        RpcToolRun r = runTool({"encode", "m", bad});
        EXPECT_EQ(r.status, 2) << bad;
        // Nothing may reach standard output on bad input, so a caller that pipes it onward never
        // gets part of a document.
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_NE(r.err, "") << bad;
    }
    EXPECT_EQ(runTool({}).status, 2);
    EXPECT_EQ(runTool({"frobnicate"}).status, 2);
}

TEST(ZubrikRpcTool, DecodeValue) {
    xmlrpctest::ScopedTimeZone tz("UTC-3");
    // Two results are easy to misread. The string is unescaped twice: "x &amp;amp; y" becomes "x
    // &amp; y" as XML and then "x & y". The date keeps its clock reading of 09:04:07 although the
    // text carries +00:00 and the zone is three hours east, so the offset is not applied.
    RpcToolRun r = runTool({"decode"},
                    "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                    "<member><name>n</name><value><i4>5</i4></value></member>"
                    "<member><name>d</name><value><double>0.5</double></value></member>"
                    "<member><name>b</name><value><boolean>1</boolean></value></member>"
                    "<member><name>s</name><value><string>x &amp;amp; y</string></value></member>"
                    "<member><name>t</name><value><dateTime.iso8601>20130305T09:04:07+00:00</dateTime.iso8601>"
                    "</value></member>"
                    "<member><name>raw</name><value><base64>aGk=</base64></value></member>"
                    "<member><name>a</name><value><array><data></data></array></value></member>"
                    "</struct></value></param></params></methodResponse>");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"fault":false,"parseError":false,"value":{"n":5,"d":0.5,"b":true,"s":"x & y",)"
              R"("t":{"$date":"2013-03-05T09:04:07"},"raw":{"$base64":"aGk="},"a":[]}})"
              "\n");
}

// A forum's text may hold DEL and C1 controls (XML allows them): printed as
// escapes, they cannot drive the terminal.
TEST(ZubrikRpcTool, DecodePrintsNoTerminalControls) {
    RpcToolRun r = runTool({"decode"},
                        "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
                        "<member><name>forum\xC2\x9B" "2J</name><value><string>a\xC2\x9B" "31mb\x7f\xC2\x9D"
                        "0;title\xC2\x9C</string></value></member>"
                        "</struct></value></param></params></methodResponse>");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"fault":false,"parseError":false,"value":{"forum\u009b2J":"a\u009b31mb\u007f\u009d0;title\u009c"}})"
              "\n");
}

TEST(ZubrikRpcTool, DecodeFaultAndParseError) {
    RpcToolRun r = runTool({"decode"}, testsupport::readFile(fixture("py_fault.xml")));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"fault":true,"parseError":false,"value":{"faultCode":20,"faultString":"Login & <session> lost"}})"
              "\n");

    // Well-formed XML that is not an XML-RPC answer gets code -1 and a fixed message. The exit
    // status is still 0, because the tool did its job by describing the failure.
    r = runTool({"decode"}, "<html><body>oops</body></html>");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              R"({"fault":false,"parseError":true,"error":{"code":-1,"message":"Parse Error. Please check input values."}})"
              "\n");

    // Here the p element is never closed, so the XML itself is malformed. Only the code is pinned,
    // not the wording of the message.
    r = runTool({"decode"}, "<html><p>oops</html>");
    EXPECT_EQ(r.status, 0) << r.err;
    core::Result<Value> v = json::parse(r.out);
    ASSERT_TRUE(v.ok()) << r.out;
    EXPECT_EQ((*v)["parseError"], Value(true));
    EXPECT_EQ((*v)["error"]["code"].integerValue(), 7);  // mismatched tag
    EXPECT_FALSE(v->has("value"));
}

// Longer than the tool's read and write blocks (64 KiB): multi-byte text, escapes
// and data on both sides of every block edge.
TEST(ZubrikRpcTool, DecodeLargeAnswer) {
    std::string doc = "<?xml version=\"1.0\"?><methodResponse><params><param><value><array><data>";
    // Each entry is longer than the one before, which shifts the escapes and multi-byte characters
    // against the block edges. The x runs add up to 0 + 1 + ... + 399 = 79,800 bytes, and the data
    // to 199,800 bytes, or at least 266,400 as base64, well past two blocks.
    for (int i = 0; i < 400; ++i) {
        doc += "<value><struct><member><name>text</name><value><string>line " + std::to_string(i) +
               " caf\xC3\xA9 &quot;q&quot;\t\\ " + std::string(i, 'x') +
               "</string></value></member><member><name>raw</name><value><base64>" +
               crypto::base64Encode(std::string(300 + i, static_cast<char>(i))) +
               "</base64></value></member></struct></value>";
    }
    doc += "</data></array></value></param></params></methodResponse>";
    ASSERT_GT(doc.size(), 2u * 64 * 1024);

    // The expected text comes from the same parser run in this process, so the test is about the
    // tool's reading and writing in pieces, not about whether the decoding is right.
    const XMLRPCResponse expected(doc);
    ASSERT_FALSE(expected.isParseError());
    RpcToolRun r = runTool({"decode"}, doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, json::toJson(describe(expected)) + "\n");
}

TEST(ZubrikRpcTool, DecodeReportsAnOutputThatCannotBeWritten) {
    // /dev/full accepts the open but fails writes as if the disk were full. runTool always sends
    // output to a regular file, so the command is built by hand. The status must be 1, apart from
    // the 2 used for bad arguments.
    const std::string cmd = shellQuoted(toolPath()) + " decode </dev/null >/dev/full 2>/dev/null";
    const int rc = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
}

// call and dir run zubrik-rpc-net from the tool's own folder.
TEST(ZubrikRpcTool, CallAndDirNeedTheNetToolBesideIt) {
    RpcToolRun help = runTool({"help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("call --forum URL"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("dir PATH-NAME"), std::string::npos) << help.out;

    testsupport::TempDir dir;
    // A copy alone in a fresh folder has no zubrik-rpc-net beside it, whether or not the build
    // made one, so the failure does not depend on what was built.
    const std::string lonely = dir.file("zubrik-rpc");
    std::filesystem::copy_file(toolPath(), lonely);
    for (const char* command : {"call", "dir"}) {
        RpcToolRun r = runTool({command, "x"}, "", lonely);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.out, "") << command;
        // The message must name the full path in the copy's folder, which shows that the tool
        // looks beside itself.
        EXPECT_NE(r.err.find("cannot run " + dir.file("zubrik-rpc-net")), std::string::npos) << r.err;
    }
}

}  // namespace

// The writer's text of a value is the text of its mapped value.
TEST(XMLRPCJsonText, SameAsTheMappedValue) {
    xmlrpctest::ScopedTimeZone tz("UTC-3");
    // 1362474247 is 09:04:07 UTC, so three hours east it prints as 12:04:07, and moment 0 prints
    // as 03:00:00. The s suffix keeps the leading NUL in the data. The lone \xC3 starts a two-byte
    // character that "(" cannot finish, so it is replaced by U+FFFD.
    const Value v{{"when", Value::date(1362474247)},
                  {"raw", Value::data("\0\xff"s)},
                  {"list", Value(std::vector<Value>{Value::date(0), Value::data(""), Value{{"x", Value::data("hi")}}})},
                  {"s", "bad \xC3("},
                  {"d", 2.5},
                  {"n", Value()}};
    EXPECT_EQ(XMLRPCJson::toJson(v),
              R"({"when":{"$date":"2013-03-05T12:04:07"},"raw":{"$base64":"AP8="},)"
              R"("list":[{"$date":"1970-01-01T03:00:00"},{"$base64":""},{"x":{"$base64":"aGk="}}],)"
              "\"s\":\"bad \xEF\xBF\xBD(\",\"d\":2.5,\"n\":null}");
    // toJson and the route through toJsonValue must stay in step: a change to how one writes
    // dates, data or broken text needs the same change in the other.
    EXPECT_EQ(XMLRPCJson::toJson(v), json::toJson(XMLRPCJson::toJsonValue(v)));
}
