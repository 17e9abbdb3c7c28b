/*
 * Checks the exact bytes of multipart/form-data bodies put together from fields, files, raw
 * segments and parts with their own headers. Parts are added in order, and then the body, the
 * boundary and the content type are read, which must all agree on one boundary. That boundary
 * depends on the data added so far, because it must not occur in it. Names and header texts are
 * cleaned so that they can't start a line of their own.
 */
#include <gtest/gtest.h>

#include "net/Multipart.h"

using net::MultipartBuilder;

TEST(Multipart, StandardLayoutByteForByte) {
    MultipartBuilder b("XyZ");
    b.addField("method_name", "upload_attach");
    b.addField("forum_id", "");
    // The length is given because the data holds a null byte, at which a plain literal would end.
    b.addFile("attachment[]", "pic.jpg", "image/jpeg", std::string("\xFF\xD8\x00\x01", 4));
    // An empty field still has its blank line and its own line end, hence the two bare CRLFs after
    // "forum_id".
    const std::string expected = std::string(
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"method_name\"\r\n"
        "\r\n"
        "upload_attach\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"forum_id\"\r\n"
        "\r\n"
        "\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"attachment[]\"; filename=\"pic.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n"
        "\r\n") + std::string("\xFF\xD8\x00\x01", 4) + "\r\n--XyZ--\r\n";
    EXPECT_EQ(b.body(), expected);
    EXPECT_EQ(b.boundary(), "XyZ");
    EXPECT_EQ(b.contentType(), "multipart/form-data; boundary=XyZ");
}

TEST(Multipart, ReproducesTheForumUploadLayout) {
    // The upload script's own layout: "--B\r\n", each part's headers, CRLF CRLF,
    // the data, "\r\n--B\r\n" between parts and "\r\n--B--\r\n" at the end,
    // with gzip-marked file data.
    const std::string B = "----0xKhTmLbOuNdArY";
    // The literal is split because "d" and "a" are hex digits and would otherwise become part of
    // the \x00 escape.
    const std::string gz("\x1f\x8b\x08\x00" "data", 8);
    MultipartBuilder b(B);
    b.addField("method_name", "upload_avatar");
    // Extra headers are written after Content-Type in the part's head. The data goes in as given:
    // the builder doesn't compress it.
    b.addFile("upload", "AvatarUploadedByZubrik.png", "image/png", gz, {{"Content-Encoding", "gzip"}});
    std::string expected = "--" + B + "\r\n" +
                           "Content-Disposition: form-data; name=\"method_name\"\r\n\r\nupload_avatar" +
                           "\r\n--" + B + "\r\n" +
                           "Content-Disposition: form-data; name=\"upload\"; filename=\"AvatarUploadedByZubrik.png\"\r\n"
                           "Content-Type: image/png\r\n"
                           "Content-Encoding: gzip\r\n"
                           "\r\n" + gz + "\r\n--" + B + "--\r\n";
    EXPECT_EQ(b.body(), expected);
}

TEST(Multipart, LeadingCrlfAndRawSegments) {
    MultipartBuilder b("b");
    // Puts one line break before the first delimiter only. The later ones already follow the line
    // end of the part before.
    b.setLeadingCrlf(true);
    b.addField("a", "1");
    // Raw bytes get no delimiter and no line end, so "--b" follows "RAW" directly. A segment that
    // needs a line break must bring it along.
    b.appendRaw("RAW");
    b.addPart({{"Content-Disposition", "form-data; name=\"c\""}, {"X-Extra", "yes"}}, "3");
    EXPECT_EQ(b.body(),
              "\r\n--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
              "RAW"
              "--b\r\nContent-Disposition: form-data; name=\"c\"\r\nX-Extra: yes\r\n\r\n3\r\n"
              "--b--\r\n");
}

TEST(Multipart, NamesLoseLineBreaksAndQuotes) {
    MultipartBuilder b("q");
    b.addField("na\"me\r\nX-Injected: 1", "v");
    // Every text that lands in a part's head is tried: file name, type, and the name and value of
    // an extra header. The characters are dropped and not escaped, so the rest runs on in the same
    // line.
    b.addFile("f", "evil\".jpg\r\nContent-Type: text/html", "image/jpeg\r\nX: y", "d", {{"X-A\r\n", "b\nc"}});
    std::string body = b.body();
    EXPECT_NE(body.find("name=\"nameX-Injected: 1\"\r\n"), std::string::npos);
    EXPECT_NE(body.find("filename=\"evil.jpgContent-Type: text/html\"\r\n"), std::string::npos);
    EXPECT_NE(body.find("Content-Type: image/jpegX: y\r\n"), std::string::npos);
    EXPECT_NE(body.find("X-A: bc\r\n"), std::string::npos);
    EXPECT_EQ(body.find("\r\nX-Injected"), std::string::npos);
    EXPECT_EQ(MultipartBuilder::sanitizeName("a\"b\rc\nd"), "abcd");
}

TEST(Multipart, BoundaryCollisionIsAvoided) {
    const std::string B = "----0xKhTmLbOuNdArY";
    // The data carries a delimiter line of the given boundary.
    std::string evil = "before\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"method_name\"\r\n\r\nx";
    MultipartBuilder b(B);
    b.addField("method_name", "upload_attach");
    b.addFile("attachment[]", "a.jpg", "image/jpeg", evil);
    // Read after the last part, when all the data that could hold the given boundary is known.
    const std::string chosen = b.boundary();
    EXPECT_NE(chosen, B);
    EXPECT_EQ(chosen.rfind(B, 0), 0u);  // the given one, lengthened
    EXPECT_EQ(evil.find(chosen), std::string::npos);
    std::string body = b.body();
    EXPECT_EQ(body.rfind("--" + chosen + "\r\n", 0), 0u);
    EXPECT_NE(body.find("\r\n--" + chosen + "--\r\n"), std::string::npos);
    // Exactly two parts are delimited by the chosen boundary.
    size_t count = 0;
    // The closing delimiter has "--" after the boundary and not a line break, so it isn't counted,
    // and two parts give exactly 2.
    for (size_t at = body.find("--" + chosen + "\r\n"); at != std::string::npos;
         at = body.find("--" + chosen + "\r\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(b.contentType(), "multipart/form-data; boundary=" + chosen);
}

TEST(Multipart, PartsAddedLaterAreCheckedToo) {
    MultipartBuilder b("zz");
    b.addField("a", "1");
    // Asking for the boundary doesn't fix it. The next part contains "zz" and forces another, so a
    // value read early must not be used for the finished body.
    EXPECT_EQ(b.boundary(), "zz");
    b.addField("b", "xx zz yy");
    EXPECT_NE(b.boundary(), "zz");
    EXPECT_EQ(std::string("xx zz yy").find(b.boundary()), std::string::npos);
}

TEST(Multipart, ChooseBoundaryKeepsAFreeOne) {
    // "ab c" doesn't contain "abc" as a run, so the preferred text is free and is returned
    // unchanged.
    EXPECT_EQ(MultipartBuilder::chooseBoundary("abc", {"xyz", "ab c"}), "abc");
    std::string b = MultipartBuilder::chooseBoundary("abc", {"xxabcxx"});
    // On a clash the result is longer than the three characters asked for, and it must not occur
    // in the data either.
    EXPECT_GT(b.size(), 3u);
    EXPECT_EQ(std::string("xxabcxx").find(b), std::string::npos);
}
