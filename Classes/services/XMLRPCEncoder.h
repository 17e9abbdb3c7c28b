// Writes the XML-RPC `methodCall` document of one connector call.
//
//   XMLRPCEncoder enc;
//   enc.setMethodWithObjects("get_thread", std::vector<core::Value>{topicId, 0, 19});
//   std::string body = enc.source();   // sent as UTF-8 bytes
//
// The document is written in one pass, with no line breaks or indentation:
//   <?xml version="1.0"?><methodCall><methodName>NAME</methodName>
//   <params><param>VALUE</param>...</params></methodCall>
// `params` is left out when the parameter list is absent and written empty for an
// empty list. The method name and struct member names are plain identifiers and
// are written as they are; should one hold & < > " or ', it is escaped like a
// string text so that no name can change the document's structure.
//
// Values (core::Value), first matching rule wins:
//   Array  -> <value><array><data>...</data></array></value>
//   Dict   -> <value><struct><member><name>K</name>VALUE</member>...</struct></value>
//             members in the dictionary's order
//   Bool   -> <value><boolean>true</boolean></value> (or false)
//   Int    -> <value><i4>DECIMAL</i4></value> (64-bit values as their full decimal text)
//   Double -> <value><i4>SHORTEST DECIMAL</i4></value> (1.5 stays 1.5)
//   String -> <value><string>ESCAPED</string></value> (& < > " ' as entities)
//   Date   -> <value><dateTime.iso8601>YYYYMMDDTHH:MM:SS</dateTime.iso8601></value>
//             in local time, no zone
//   Data   -> <value><base64>BASE64</base64></value> (one line)
//   else (nothing) -> <value><string></string></value>
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Value.h"

class XMLRPCEncoder {
public:
    // An empty method name, no parameter list, an empty source.
    XMLRPCEncoder();

    // Replaces the method and the parameter list (an absent list stays absent).
    void setMethodWithObjects(std::string method, std::optional<std::vector<core::Value>> objects);

    // Builds and returns the document.
    std::string encode() const;
    // Builds the document, keeps it as the source and returns it.
    const std::string& source();

    const std::string& method() const { return method_; }
    const std::optional<std::vector<core::Value>>& objects() const { return objects_; }

    // One value element as the writer produces it (appended to `out`).
    static void encodeObject(std::string& out, const core::Value& value);
    // The date text: year, month, day, hour, minute, second in local time,
    // "%d%02d%02dT%02d:%02d:%02d".
    static std::string dateText(double secondsSince1970);

private:
    std::string method_;
    std::optional<std::vector<core::Value>> objects_;
    std::string source_;
};
