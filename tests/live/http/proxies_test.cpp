#include <gmock/gmock.h>

#include <curl/curl.h>

#include "platform/common/WinInet_Error.h"
#include "platform/posix/http/Proxy.h"
#include "tests/live/http/Http_Result.h"
#include "tests/support/Certificates.h"
#include "tests/support/Scratch_Directory.h"
#include "tests/support/User_Configuration.h"
#include "tests/support/Web_Server.h"

// Proxies come from the environment: http_proxy, https_proxy, no_proxy.

using namespace QEL::Tests;

namespace {

using namespace QEL::FrontEnd::Platform;
using namespace testing;

class Proxy : public testing::Test {
protected:
    Web_Server m_Proxy{"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "good.test"};
    const std::string m_Url = m_Proxy.Url("");
    const Environment_Variable m_Http_Proxy{"http_proxy", m_Url.c_str()};
    const Environment_Variable m_Https_Proxy{"https_proxy", m_Url.c_str()};
};

TEST_F(Proxy, IsAskedForTheWholeUrl) {
    EXPECT_EQ(Get("http://behind.invalid/file.xml").body, "abc");
    EXPECT_THAT(m_Proxy.Request(), StartsWith("GET http://behind.invalid/file.xml HTTP/1.1\r\n"));
}

/// A host, and values of no_proxy.
using Exemptions = std::pair<const char*, std::vector<const char*>>;

class Exempted : public Proxy, public WithParamInterface<Exemptions> {
protected:
    /// Whether libcurl, left to itself, gets the URL from the proxy.
    static bool Libcurl_Gets(const std::string& url) {
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> request(curl_easy_init(), &curl_easy_cleanup);
        curl_easy_setopt(request.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(request.get(), CURLOPT_NOBODY, 1L);
        return curl_easy_perform(request.get()) == CURLE_OK;
    }
};

TEST_P(Exempted, HostIsTheSameForLibcurlAndForUs) {
    const auto url = std::string("http://") + GetParam().first + ":1/file.xml"; // nobody listens there
    for (const char* const value : GetParam().second) {
        const Environment_Variable no_proxy("no_proxy", value);
        const bool goes_through_proxy = Libcurl_Gets(url);
        EXPECT_EQ(Get(url).body == "abc", goes_through_proxy) << value;
        EXPECT_EQ(Proxy_For(Http_Url::Parse(url).value()), goes_through_proxy ? m_Url : "") << value;
    }
}

INSTANTIATE_TEST_SUITE_P(, Exempted,
                         Values(Exemptions{"a.test",
                                           {"", "*", "*,b.test", "a.test", "A.Test", ".a.test", "a.test.",
                                            "b.test, a.test", "b.test a.test", " ,,a.test", "."}},
                                Exemptions{"b.a.test", {"a.test", ".a.test"}}, Exemptions{"ba.test", {"a.test"}},
                                Exemptions{"a.test.", {"a.test"}},
                                Exemptions{"127.0.0.9",
                                           {"127.0.0.9", "127.0.0.9/33", "127.0.0.9/0", "127.0.0.8/0", "127.0.0.8/-1",
                                            "127.0.0.9/x", "0.0.9"}},
                                Exemptions{"127.0.0.8", {"127.0.0.9"}}, Exemptions{"127.9.0.1", {"127.0.0.0/8"}},
                                Exemptions{"127.200.0.1", {"127.0.0.0/9", "127.128.0.0/9"}},
                                Exemptions{"[::1]", {"::1", "[::1]", "::2"}}, Exemptions{"[0:0::1]", {"::1"}},
                                Exemptions{"[fd12::1]", {"fd00::/8"}}));

TEST_F(Proxy, IsTheOneOfTheScheme) {
    const Environment_Variable all("all_proxy", "http://all.test:1");
    const auto proxy = [](const char* url) { return Proxy_For(Http_Url::Parse(url).value()); };
    EXPECT_EQ(proxy("http://a.test/"), m_Url);
    const Environment_Variable no_http("http_proxy", nullptr);
    const Environment_Variable upper_http("HTTP_PROXY", "http://upper.test:1");
    EXPECT_EQ(proxy("http://a.test/"), "http://all.test:1");
    {
        const Environment_Variable no_all("all_proxy", nullptr);
        const Environment_Variable upper_all("ALL_PROXY", "http://upper-all.test:1");
        EXPECT_EQ(proxy("http://a.test/"), "http://upper-all.test:1");
    }
    const Environment_Variable empty_https("https_proxy", "");
    EXPECT_EQ(proxy("https://a.test/"), "http://all.test:1");
    const Environment_Variable upper_https("HTTPS_PROXY", "http://upper.test:1");
    EXPECT_EQ(proxy("https://a.test/"), "http://upper.test:1");
}

TEST_F(Proxy, ThatRefusesATunnelIsReported) {
    const std::tuple<const char*, std::uint32_t, const char*> responses[] = {
        {"403 Forbidden\r\nContent-Length: 0", Error_Internet_Cannot_Connect, "403. Let the proxy allow this server."},
        {"502 No\r\nContent-Length: 0", Error_Internet_Cannot_Connect,
         "status 502. Check that it runs, its port, and "},
        {"511 No\r\nContent-Length: 0", Error_Internet_Cannot_Connect, "511. Log in to the network with a browser."},
        {"200 OK\r\n\r\nno TLS", Error_Internet_Security_Channel,
         ", or the server behind.invalid (port 443) behind it, failed. "}};
    for (const auto& [response, error, text] : responses) {
        m_Proxy.Respond_With(std::string("HTTP/1.1 ") + response + "\r\n\r\n");
        const auto outcome = Get("https://behind.invalid/file.xml");
        EXPECT_THAT(m_Proxy.Request(), StartsWith("CONNECT behind.invalid:443 HTTP/1.1\r\n"));
        EXPECT_EQ(outcome.Error(), error) << response;
        EXPECT_THAT(outcome.description, AllOf(HasSubstr("proxy good.test:"), HasSubstr(text)));
    }
}

TEST_F(Proxy, ThatDoesNotExistIsReported) {
    const Environment_Variable proxy("http_proxy", "http://nowhere.invalid:3128");

    const auto outcome = Get("http://good.test/file.xml");

    EXPECT_EQ(outcome.Error(), Error_Internet_Name_Not_Resolved);
    EXPECT_THAT(outcome.description, HasSubstr("proxy"));
}

TEST_F(Proxy, OrTheServerBehindItIsNamedWhereEitherMayHaveFailed) {
    const auto send = [](const char* response) {
        return [response](Server_Connection& client) {
            client.Read_Request();
            client.Send(response);
        };
    };
    const std::tuple<Web_Server::Behaviour, const char*, const char*> proxies[] = {
        {[](Server_Connection&) {}, "The ", "ended the connection before its response was complete"},
        {[](Server_Connection& client) { client.Wait_For_Client_To_Go(); }, "The ", "did not respond in time"},
        {send("hello\r\n\r\n"), "The response of the ", "is not valid HTTP"},
        {send("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab"), "The response of the ",
         "is not valid HTTP"}};
    for (const auto& [behaviour, whose, failure] : proxies) {
        const Web_Server server(behaviour);
        const Environment_Variable proxy("http_proxy", server.Url("").c_str());
        EXPECT_THAT(Get("http://behind.invalid/file.xml", Short_Receive).description,
                    StartsWith(whose + ("proxy " + server.Url("").substr(std::string("http://").size())) +
                               ", or the server behind.invalid (port 80) behind it, " + failure));
    }
}

TEST_F(Proxy, IsNamedWhenItsCertificateIsNotValid) {
    const Scratch_Directory directory;
    const Certificate_Authority authority(directory.Path(), "authority");
    const Environment_Variable trusted("SSL_CERT_FILE", authority.File().c_str());
    const std::tuple<Server_Certificate, std::uint32_t, const char*> certificates[] = {
        {authority.Issue("other", {.name = "other.test"}), Error_Internet_Cert_Name_Invalid, " was issued for another"},
        {authority.Self_Signed("itself", {}), Error_Internet_Invalid_Authority, " comes from an authority that this"}};
    for (const auto& [certificate, error, fault] : certificates) {
        const Web_Server server([](Server_Connection&) {}, certificate);
        const std::string proxy = server.Url("");
        const Environment_Variable http_proxy("http_proxy", proxy.c_str());
        const Environment_Variable https_proxy("https_proxy", proxy.c_str());
        for (const char* const url : {"http://behind.invalid/file.xml", "https://behind.invalid/file.xml"}) {
            const auto outcome = Get(url);
            EXPECT_EQ(outcome.Error(), error) << url;
            EXPECT_THAT(outcome.description, StartsWith("The certificate of the proxy " +
                                                        proxy.substr(std::string("https://").size()) + fault));
        }
    }
}

TEST_F(Proxy, OfAVariableThatIsNotValidIsNotBlamed) {
    const std::pair<const char*, std::uint32_t> values[] = {{"http://a:se cret@good.test:1", 12007},
                                                            {"http://a:se#cret@good.test:1", 12007},
                                                            {"http://a:se/cret@good.test:1", 12007},
                                                            {"http://a:se@cret@good.test:1", 12007},
                                                            {"http://a:1?cret@good.test:1", 12007},
                                                            {"http://a:1#cret@good.test:1", 12007},
                                                            {"http://", 12007},
                                                            {"http://:1", 12007},
                                                            {" http://good.test:1", 12007},
                                                            {"http://good.test:99999", 12007},
                                                            {"ftp://good.test:1", 12029}};
    for (const auto& [value, error] : values) {
        const Environment_Variable proxy("http_proxy", value);
        const auto outcome = Get("http://behind.invalid/file.xml");
        EXPECT_EQ(outcome.Error(), error) << value;
        EXPECT_THAT(outcome.description,
                    AllOf(StartsWith("The variable http_proxy names no valid proxy. Write http://server:port, and in "),
                          EndsWith(" '?' as %3F, '@' as %40."), Not(HasSubstr("cret"))))
            << value;
    }
}

} // namespace
