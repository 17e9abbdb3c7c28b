// xmlrpc_c_parse: reads a methodResponse on standard input and parses it with
// libxmlrpc-c (xmlrpc_parse_response2, size limit raised to 64 MB), printing
// nothing; exit status 0 when it parsed. For timing a whole libxmlrpc-c run on
// the same terms as `zubrik-rpc decode` (bench/xmlrpc/decode-tool).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "XmlrpcC.h"

int main() {
    std::string doc;
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) doc.reserve(static_cast<size_t>(st.st_size));
    char block[64 * 1024];
    for (ssize_t n; (n = read(STDIN_FILENO, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return 1;
        doc.append(block, static_cast<size_t>(n));
    }
    xmlrpc_limit_set(XMLRPC_XML_SIZE_LIMIT_ID, 64u * 1024 * 1024);
    std::string why;
    const bool ok = benchxmlrpcc::parse(doc, &why);
    if (!ok) std::fprintf(stderr, "xmlrpc_c_parse: %s\n", why.c_str());
    return ok ? 0 : 1;
}
