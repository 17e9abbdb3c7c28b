// One parse of a methodResponse with libxmlrpc-c, its value freed at once.
#pragma once

#include <xmlrpc-c/base.h>

#include <cstdlib>
#include <string>

namespace benchxmlrpcc {

// True when the document parsed to a value; otherwise `why` (if given) says why.
inline bool parse(const std::string& doc, std::string* why = nullptr) {
    xmlrpc_env env;
    xmlrpc_env_init(&env);
    xmlrpc_value* result = nullptr;
    int faultCode = 0;
    const char* faultString = nullptr;
    xmlrpc_parse_response2(&env, doc.data(), doc.size(), &result, &faultCode, &faultString);
    const bool ok = !env.fault_occurred && result;
    if (!ok && why) *why = env.fault_occurred ? env.fault_string : "no value";
    if (result) xmlrpc_DECREF(result);
    if (faultString) std::free(const_cast<char*>(faultString));
    xmlrpc_env_clean(&env);
    return ok;
}

}  // namespace benchxmlrpcc
