#include <gmock/gmock.h>

#include "platform/common/Http_Url.h"
#include "platform/common/WinInet_Error.h"
#include "tests/live/http/Http_Result.h"
#include "tests/support/Nginx_Server.h"
#include "tests/support/Scratch_Directory.h"
#include "tests/support/User_Configuration.h"
#include "tests/support/Web_Server.h"
#include "util/HttpClient.h"
#include "util/Last_Error.h"

using namespace QEL::Tests;

namespace {

using namespace QEL::FrontEnd::Platform;
using namespace QEL::FrontEnd::FileCache;
using QEL::FrontEnd::Util::Get_Last_Error;
using namespace testing;
using namespace QEL::FrontEnd::Util::HttpWinInet;

constexpr auto Pending = static_cast<HResult>(0x8000000A);
constexpr auto Invalid_Argument = static_cast<HResult>(0x80070057);
constexpr auto Invalid_Url = static_cast<HResult>(0x80072EE5);

std::unique_ptr<IRequest_Object> New_Request() {
    auto creation = Create_Request_Object();
    EXPECT_EQ(creation.result, 0);
    return std::move(creation.object);
}

class Request_Object : public testing::Test {
protected:
    /// A request for the file that has been sent, and a response of this text.
    std::unique_ptr<IRequest_Object> Sent(const std::string& response) {
        m_Server.Respond_With(response);
        auto request = New_Request();
        EXPECT_EQ(request->Open("GET", m_Server.Url()), 0);
        EXPECT_EQ(request->Send(), 0);
        return request;
    }

    Web_Server m_Server{Web_Server::Empty_Response, "good.test"};
};

TEST_F(Request_Object, AsksForTheFileAsItIs) {
    Get(m_Server.Url("/a.xml?b=c#d"));

    EXPECT_EQ(m_Server.Request(), "GET /a.xml?b=c HTTP/1.1\r\nHost: good.test:" + std::to_string(m_Server.Port()) +
                                      "\r\nUser-Agent: QELFileCache/1.0\r\nAccept: */*\r\n\r\n");
}

TEST_F(Request_Object, EncodesBlanksAndBytesThatAUrlCannotHold) {
    Get(m_Server.Url("/my file \xC3\xA4.xml?q=a b"));

    EXPECT_THAT(m_Server.Request(), StartsWith("GET /my%20file%20%c3%a4.xml?q=a+b HTTP/1.1\r\n"));
}

TEST_F(Request_Object, DescribesABodyAndLeavesItToWhoeverHoldsIt) {
    Response_Body body;
    for (const std::string content : {"abc", ""}) {
        const std::string length = std::to_string(content.size());
        Sent("HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n\r\n" + content)->Get_Response_Body(body);
        EXPECT_EQ(std::string(body.data, static_cast<std::size_t>(body.upper_bound + 1)), content);
    }
    EXPECT_EQ(std::tuple(body.type, body.dimensions, body.lower_bound, body.upper_bound),
              std::tuple(Byte_Array_Type, 1U, 0, -1));
    EXPECT_EQ(std::tuple(body.lower_bound_result, body.upper_bound_result, body.access_result), std::tuple(0, 0, 0));
    EXPECT_NE(body.data, nullptr);
}

TEST_F(Request_Object, FindsHeadersInAnyLetterCase) {
    const auto request = Sent("HTTP/1.1 200 OK\r\nLAST-modified:  Monday \r\nContent-Length: 0\r\n\r\n");
    std::string value = "untouched";

    EXPECT_EQ(request->Get_Response_Header("Last-Modified", value), 0);
    EXPECT_EQ(value, "Monday");
    EXPECT_EQ(request->Get_Response_Header("Content-Type", value), 0);
    EXPECT_EQ(value, "");
}

TEST_F(Request_Object, ReadsNoBodyAfterHead) {
    for (const std::string rest : {"100\r\n\r\n", "30000000000\r\n\r\n", "3\r\n\r\nabc"}) {
        m_Server.Respond_With("HTTP/1.1 200 OK\r\nLast-Modified: Monday\r\nContent-Length: " + rest);
        const auto outcome = Head(m_Server.Url());
        EXPECT_EQ(outcome.status, 200) << rest;
        EXPECT_EQ(outcome.last_modified, "Monday");
        EXPECT_EQ(outcome.body, "");
    }
}

TEST_F(Request_Object, ServesOneRequestAfterTheOther) {
    const auto request = Sent("HTTP/1.1 404 Not Found\r\nLast-Modified: Monday\r\nContent-Length: 3\r\n\r\nabc");
    m_Server.Respond_With("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    ASSERT_EQ(request->Open("GET", m_Server.Url()), 0);
    long status = 0;
    std::string header;
    EXPECT_EQ(request->Get_Status(status), Pending);
    ASSERT_EQ(request->Send(), 0);

    EXPECT_EQ(request->Get_Status(status), 0);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(request->Get_Response_Header("Last-Modified", header), 0);
    EXPECT_EQ(header, "");
}

TEST_F(Request_Object, HasNothingBeforeItHasSentAndAfterAFailure) {
    const auto request = New_Request();
    const auto expect_nothing = [&request] {
        long status = 1;
        std::string header = "untouched";
        Response_Body body;
        EXPECT_EQ(request->Get_Status(status), Pending);
        EXPECT_EQ(request->Get_Response_Header("Last-Modified", header), Pending);
        EXPECT_EQ(request->Get_Response_Body(body), Pending);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(header, "untouched");
        EXPECT_EQ(body.type, 0);
    };
    EXPECT_EQ(request->Error_Description(Request_Interface::XMLHTTPRequest), "");
    EXPECT_EQ(request->Send(), Pending);
    expect_nothing();
    EXPECT_EQ(request->Open("GET", "no URL"), Invalid_Url);
    EXPECT_EQ(request->Send(), Pending);
    EXPECT_NE(request->Error_Description(Request_Interface::XMLHTTPRequest), "");

    EXPECT_EQ(request->Open("GET", m_Server.Url()), 0);
    expect_nothing();
    ASSERT_EQ(request->Send(), 0);
    m_Server.Respond_With("rubbish");
    EXPECT_EQ(request->Send(), HResult_From_Win32(Error_Http_Invalid_Server_Response));
    EXPECT_EQ(Get_Last_Error(), Error_Http_Invalid_Server_Response);
    EXPECT_THAT(request->Error_Description(Request_Interface::XMLHTTPRequest), HasSubstr("not valid HTTP"));
    expect_nothing();
}

TEST(Request_Object_Open, RefusesWhatIsNotAnHttpUrl) {
    using namespace std::string_literals;
    for (const auto& url : {""s,
                            "http:"s,
                            "http://"s,
                            "http:///file.xml"s,
                            "https://:443/file.xml"s,
                            "http://good.test:99999/"s,
                            "http://[::1"s,
                            "https:/server/x"s,
                            "http://good.test:port/"s,
                            "good.test/file.xml"s,
                            "/file.xml"s,
                            "//good.test/file.xml"s,
                            "file:///etc/passwd"s,
                            "ftp://good.test/file.xml"s,
                            "gopher://good.test/"s,
                            "http://good.test/a\r\nX-Forged: b"s,
                            "http://good.test/a\nb"s,
                            "http://good.test/a\rb"s,
                            "http://good.test/a\0b"s,
                            "http://good.test\0.evil.test/"s,
                            "http://good.test/a\tb"s,
                            "http://good.test/\x7F"s,
                            "http://good test/"s,
                            "\\\\server\\share\\file.xml"s,
                            "http://good.test/" + std::string(70000, 'x')}) {
        const auto request = New_Request();
        EXPECT_EQ(request->Open("GET", url), Invalid_Url) << url;
        EXPECT_EQ(Get_Last_Error(), Error_Internet_Invalid_URL);
        EXPECT_THAT(request->Error_Description(Request_Interface::XMLHTTPRequest), HasSubstr("not valid")) << url;
    }
}

TEST(Request_Object_Open, TakesUrlsOfAllFormsAndGetAndHeadOnly) {
    for (const auto* url : {"http://good.test", "HTTP://GOOD.TEST:80/", "https://good.test/?a=b", "http://127.0.0.1/",
                            "http://[::1]:8080/a", "http://user:password@good.test/"}) {
        EXPECT_EQ(New_Request()->Open("GET", url), 0) << url;
    }
    for (const auto* method : {"POST", "get", "", "GET\r\nX: y"}) {
        EXPECT_EQ(New_Request()->Open(method, "http://good.test/"), Invalid_Argument) << method;
    }
}

TEST_F(Request_Object, ReadsAChunkedBody) {
    m_Server.Respond_With(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n10;extension=1\r\n0123456789abcdef\r\n"
        "0\r\nX-Trailer: y\r\n\r\n");

    EXPECT_EQ(Get(m_Server.Url()).body, "abc0123456789abcdef");
}

TEST_F(Request_Object, ReadsABodyThatEndsWithTheConnection) {
    m_Server.Respond_With("HTTP/1.0 200 OK\r\n\r\n" + Rubbish(3'000'000));

    EXPECT_TRUE(Get(m_Server.Url()).body == Rubbish(3'000'000));
}

// Its address

TEST(Http_Url, RefusesAControlCharacterThatIsEncodedInTheHost) {
    for (const auto* url : {"http://good%7f.test/", "http://good%7F.test/", "http://%7f/", "http://good%01.test/",
                            "http://good%0a.test/", "http://good%00.test/"}) {
        EXPECT_FALSE(Http_Url::Parse(url)) << url;
    }
}

TEST(Http_Url, TakesAnEncodedAddressInNumbersForWhatItIs) {
    for (const auto* url : {"http://127.0.0.1/", "http://127.1/", "http://0x7f.1/", "http://%30x7f.1/",
                            "http://%31%32%37%2e%31/", "http://2130706433/"}) {
        const auto parsed = Http_Url::Parse(url);
        ASSERT_TRUE(parsed) << url;
        EXPECT_EQ(parsed->text, "http://127.0.0.1/") << url;
        EXPECT_EQ(parsed->host, "127.0.0.1") << url;
        EXPECT_EQ(parsed->Origin(), "http://127.0.0.1:80") << url;
    }
}

TEST(Http_Url, IsTheSameWhenItIsReadAgain) {
    for (const auto* url : {"http://good.test", "http://%30x7f.1/", "http://%2541/", "http://a%25b/", "http://%/",
                            "http://%2e/", "HTTP://A%41:080/./b?c d#e", "http://[fe80::1%25eth0]/",
                            "http://[::1%a%41]/", "http://u%7f:p%7f@a/", "http://a/\xE4?\xE4#\xE4"}) {
        const auto parsed = Http_Url::Parse(url);
        ASSERT_TRUE(parsed) << url;
        const auto again = Http_Url::Parse(parsed->text);
        ASSERT_TRUE(again) << url;
        EXPECT_EQ(again->text, parsed->text) << url;
        EXPECT_EQ(again->Origin(), parsed->Origin()) << url;
    }
}

class Second_Client : public testing::Test {
protected:
    unsigned long Send(int http_type, const std::string& url) {
        return m_Client.SendWinInetRequest(http_type, url.c_str(), m_Client.GetHWnd(), 20000);
    }
    const User_Configuration m_Configuration;
    Web_Server m_Server{Web_Server::Empty_Response, "good.test"};
    HttpClient m_Client;
};

TEST_F(Second_Client, ReadsStatusHeadersAndEveryByteOfTheBody) {
    const std::string body("a\0b\r\n\0", 6);
    for (const int http_type : {Http_Get, Http_Head}) {
        m_Server.Respond_With("HTTP/1.1 200 OK\r\nlast-modified: Monday\r\nContent-Length: 6\r\n\r\n" +
                              (http_type == Http_Get ? body : ""));
        EXPECT_EQ(Send(http_type, m_Server.Url()), 200U);
        EXPECT_EQ(m_Client.GetResponseHeader("Last-Modified"), "Monday");
        EXPECT_EQ(m_Client.GetResponseHeader("Content-Type"), "");
        EXPECT_EQ(m_Client.GetResponseBody(), http_type == Http_Get ? body : "");
        EXPECT_THAT(m_Server.Request(), testing::StartsWith(http_type == Http_Get ? "GET /file.xml HTTP/1.1\r\n"
                                                                                  : "HEAD /file.xml HTTP/1.1\r\n"));
    }
    m_Server.Respond_With("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(Send(Http_Get, m_Server.Url()), 404U);
}

TEST_F(Second_Client, RefusesWhatIsNotAnHttpUrlAndForgetsTheResponseBefore) {
    EXPECT_EQ(m_Client.GetHWnd(), nullptr);
    m_Server.Respond_With("HTTP/1.1 200 OK\r\nLast-Modified: Monday\r\nContent-Length: 3\r\n\r\nabc");
    Send(Http_Get, m_Server.Url());
    for (const auto* url : {"", "file:///etc/passwd", "http://good.test/a\r\nb"}) {
        EXPECT_EQ(Send(Http_Get, url), Error_Internet_Invalid_URL) << url;
        EXPECT_EQ(QEL::FrontEnd::Util::Get_Last_Error(), Error_Internet_Invalid_URL);
        EXPECT_EQ(m_Client.GetResponseHeader("Last-Modified"), "");
        EXPECT_EQ(m_Client.GetResponseBody(), "");
    }
}

} // namespace
