#include "tests/faults/support/Amount.h"
#include "tests/support/Small_Disk.h"
#include "tests/tool/support/Tool_Fixture.h"

#include <sys/stat.h>

using namespace QEL::Tests;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace ::testing;

/// The last line of an explanation without its arrow.
std::string Verdict(const Tool_Result& result) {
    const auto start = result.out.rfind("\n  => The request ");
    return start == std::string::npos ? "no verdict in: " + result.out + result.err
                                      : result.out.substr(start + std::string("\n  => The request ").size());
}

class Explain : public Tool_Test {
protected:
    void Fetch() { m_Copy = Get_Copy(m_Url); }

    Tool_Result Explain_Url(const std::string& url) const { return Run_On_Cache({"explain", "--", url}); }
    Tool_Result Check_Url(const std::string& url) const { return Run_On_Cache({"explain", "--check", url}); }

    std::string m_Copy;
};

TEST_F(Explain, SaysWhatComesNextAndAsksTheServerForACheckAlone) {
    EXPECT_EQ(Verdict(Explain_Url(m_Url)),
              "would be served from a new copy, if the server delivers the file; otherwise not at all.\n");
    EXPECT_EQ(Verdict(Check_Url(m_Url)), "would be served from a new copy, unless the download fails.\n");
    Tool_Result result = Check_Url(m_Server.Url("/missing.xml"));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.out, HasSubstr("status 404 (not found). Check the address, "));
    EXPECT_EQ(Verdict(result),
              "would not be served: there is no copy, and the server responds with status 404 (not found), "
              "unless a download succeeds nevertheless.\n");
    EXPECT_THAT(m_Server.Requests(), AllOf(SizeIs(6), Each(StartsWith("HEAD "))));
    EXPECT_EQ(m_Server.Connections(), 6) << "each file is asked for three times, over new connections";

    Fetch();
    m_Server.Publish("/a.xml", "<new/>", Tuesday);
    result = Check_Url(m_Url);
    EXPECT_THAT(result.out,
                HasSubstr(std::string("'") + Tuesday + "'. The copy is of another version: it is out of date."));
    EXPECT_THAT(Verdict(result), EndsWith("; the copy is out of date until then.\n"));
    EXPECT_EQ(Get_Copy(m_Url), m_Copy);

    Set_Expiry_Period(0);
    EXPECT_EQ(Verdict(Check_Url(m_Url)), "would be served from a new copy, because the server has another version.\n");
    m_Server.Publish("/a.xml", "<a/>", Monday);
    EXPECT_EQ(Verdict(Check_Url(m_Url)), "would be served from the copy: Last-Modified is the same.\n");
    m_Server.Stop();
    result = Check_Url(m_Url);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, AllOf(StartsWith(m_Url + "\n  1. It is a web address"), HasSubstr("'" + m_Copy + "', 4 B"),
                                  HasSubstr(std::string("last changed at '") + Monday + "'"),
                                  HasSubstr(" cannot be connected to: Connection refused. Check that it runs, "),
                                  Not(HasSubstr("The system says")), Not(HasSubstr("over new connections"))));
    EXPECT_EQ(Get_Copy(m_Url), m_Copy);
}

TEST_F(Explain, AgreesWithGetOnBlanksAndLettersBeyondAscii) {
    for (const char* const name : {"/a b.xml", "/\xC3\xA4.xml", "/b.xml?q=a b", "/x/../b.xml"}) {
        const std::string url = m_Server.Url(name);
        const json foretold = json::parse(Run_On_Cache({"explain", "--json", "--check", url}).out);
        EXPECT_EQ(foretold[0]["remote"]["status"], 404);
        EXPECT_EQ(foretold[0]["expected"], "failed");
        EXPECT_EQ(foretold[0]["remote"]["final_url"], url) << "no redirection";
        EXPECT_THAT(Run_On_Cache({"get", url}).err,
                    HasSubstr("the server responds with status 404 (not found)\n  Next: check the address, "));
    }
    EXPECT_THAT(Check_Url(m_Url + " ").out, HasSubstr("404 (not found). Did you mean '" + m_Url + "'?"));
}

TEST_F(Explain, NamesTheProxyAndHidesItsLogin) {
    Web_Server proxy("HTTP/1.1 407 No\r\nContent-Length: 0\r\n\r\n");
    const std::string port = std::to_string(proxy.Port());
    const std::string named = "proxy 127.0.0.1:" + port + " (http_proxy)";
    const auto run = [&](const Words& arguments) {
        const std::string address = "http://user:secret@127.0.0.1:" + port;
        const Tool_Result result = Run_On_Cache(arguments, {{"http_proxy", address}, {"https_proxy", address}});
        EXPECT_THAT(result.out + result.err, Not(HasSubstr("secret")));
        return result;
    };
    const std::string wants_login = "the " + named + " requires a login (status 407)";
    EXPECT_THAT(run({"get", m_Url}).err, HasSubstr(wants_login + "\n  Next: have the proxy let this machine"));
    const Tool_Result asked = run({"explain", "--check", m_Url});
    EXPECT_THAT(asked.out, AllOf(HasSubstr(". The request goes through the " + named + ".\n"),
                                 HasSubstr("Asked just now, " + wants_login + ". Have the proxy let this machine"),
                                 HasSubstr("connections, the proxy says the same each time. Its addresses cannot be "
                                           "asked one by one, because the proxy ")));
    EXPECT_THAT(Verdict(asked), HasSubstr("there is no copy, and " + wants_login));
    EXPECT_EQ(json::parse(run({"explain", "--json", m_Url}).out)[0]["proxy"],
              (json{{"address", "127.0.0.1:" + port}, {"source", "http_proxy"}}));
    const Tool_Result secured = run({"explain", "--check", "https://server.example/"});
    EXPECT_THAT(secured.out, Not(HasSubstr("ertificate is")));
    EXPECT_THAT(Verdict(secured),
                EndsWith("the proxy 127.0.0.1:" + port + " (https_proxy) requires a login (status 407).\n"));
    EXPECT_EQ(json::parse(run({"get", "--json", "https://server.example/"}).out)[0]["http_status"], 407);
    proxy.Stop();
    EXPECT_THAT(Verdict(run({"explain", "--check", m_Url})),
                HasSubstr("and the " + named + " cannot be connected to: Connection refused (error 12029)."));

    EXPECT_THAT(Explain_Url(m_Url).out, HasSubstr("The request goes to the server directly: no proxy is configured."));
    EXPECT_THAT(Run_On_Cache({"explain", m_Url}, {{"http_proxy", "127.0.0.1:1"}, {"no_proxy", "127.0.0.1"}}).out,
                HasSubstr("to the server directly: no_proxy exempts it."));
    EXPECT_THAT(Run_On_Cache({"explain", m_Url}, {{"HTTP_PROXY", "127.0.0.1:1"}}).out,
                HasSubstr("no proxy is configured. HTTP_PROXY is set, but ignored; set http_proxy."));
    EXPECT_THAT(Run_On_Cache({"explain", m_Url}, {{"http_proxy", "127.0.0.1:1"}, {"no_proxy", "http://127.0.0.1"}}).out,
                HasSubstr("(http_proxy). no_proxy does not exempt the server; it takes names and addresses without "
                          "http:// and port."));
    for (const char* const address : {"http://", "http://:3128", "http://a:1?secret@good.test:1"}) {
        EXPECT_THAT(Run_On_Cache({"explain", m_Url}, {{"http_proxy", address}}).out,
                    AllOf(HasSubstr("The request fails: the variable http_proxy names no valid proxy. Write http://"),
                          HasSubstr("would not be served: the variable http_proxy names no valid proxy."),
                          Not(HasSubstr("secret"))));
    }
}

TEST_F(Explain, SaysThatTheSameDateHidesOtherContent) {
    Fetch();
    m_Server.Publish("/a.xml", "<longer/>", Monday);
    const Tool_Result result = Check_Url(m_Url);
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_THAT(result.out,
                HasSubstr("'. Last-Modified is the same; the cache compares nothing else. But the server's "
                          "file has 9 bytes and the copy 4: publish the file with a new time of change. If only this "
                          "machine's copy is damaged: 'qelfilecache clear REQUEST' deletes the copy, "
                          "and the next request fetches the file again."));
    EXPECT_THAT(Verdict(result),
                EndsWith("; Last-Modified is the same; but its length differs, so the copy is out of date.\n"));
    EXPECT_EQ(Run_On_Cache({"explain", "--check", m_Url, "missing.xml"}).exit_status, 1);
    EXPECT_EQ(Explain_Url(m_Url).exit_status, 0);
    m_Server.Publish("/a.xml", "<b/>", Monday);
    EXPECT_EQ(Check_Url(m_Url).exit_status, 0) << "as long as the copy";
    m_Server.Publish("/a.xml", "<a/>", Tuesday);
    EXPECT_EQ(Check_Url(m_Url).exit_status, 3);
}

TEST_F(Explain, SaysWhatTheServerReallySaid) {
    const std::tuple<const char*, const char*, const char*> responses[] = {
        {"200 OK\r\nContent-Type: Text/HTML\r\nContent-Length: 9\r\nAge: 7\r\nVia: 1.1 near\r\n",
         "The response has the Content-Type 'Text/HTML' and 9 B. An HTTP cache has had it for 7 seconds (Age). It came "
         "through '1.1 near' (Via). But that is a page (HTML) in place of an XML file.",
         "would be served from a new copy, unless the download fails; but that is a page (HTML) in place of an XML "
         "file.\n"},
        {"200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 9\r\n",
         " But the file comes compressed (Content-Encoding 'gzip'), and so would the copy be: let the server send it "
         "uncompressed.",
         "unless the download fails; but the file comes compressed (Content-Encoding 'gzip'), and so would the copy "
         "be: let the server send it uncompressed.\n"},
        {"204 No Content\r\nContent-Type: text/html\r\n",
         "status 204 (no content: the response holds no file). Check the address, and what the server has "
         "there.\n",
         "from a new copy, unless the download fails; but the server responds with status 204 (no content: the "
         "response holds no file).\n"},
        {"206 Partial Content\r\nContent-Length: 0\r\n", "status 206 (a part of the file, not the file). Read the log",
         "from a new copy, unless the download fails; but the server responds with status 206 (a part of the file, not "
         "the file).\n"}};
    for (const auto& [response, step, verdict] : responses) {
        m_Server.Respond_With(std::string("HTTP/1.1 ") + response + "\r\n");
        const Tool_Result result = Check_Url(m_Server.Url("/A.XML?x=1"));
        EXPECT_THAT(result.out, HasSubstr(step));
        EXPECT_THAT(Verdict(result), EndsWith(verdict));
    }
    Web_Server elsewhere;
    elsewhere.Publish("/login", "", Monday);
    m_Server.Respond_With("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.Url("/login") +
                          "\r\nContent-Length: 0\r\n\r\n");
    EXPECT_THAT(Check_Url(m_Url).out, HasSubstr("; the request was redirected to '" + elsewhere.Url("/login") + "'."));
    const json remote = json::parse(Run_On_Cache({"explain", "--check", "--json", m_Url}).out)[0]["remote"];
    EXPECT_EQ(remote["final_url"], elsewhere.Url("/login"));
    EXPECT_EQ(remote["content_length"], 0);
    const std::string missing = elsewhere.Url("/missing");
    for (const auto& [target, cause] : {std::pair<std::string, std::string>{missing, "404 (not found)"},
                                        {"ftp://a.test/b", "302 (a redirect that is not followed)"},
                                        {"file:///b", "302 (a redirect that is not followed)"}}) {
        m_Server.Respond_With("HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
        const std::string said = "status " + cause + "; the request was redirected to '" + target + "'";
        EXPECT_THAT(Verdict(Check_Url(m_Url)), HasSubstr(said + ", unless a download"));
        EXPECT_THAT(Run_On_Cache({"get", m_Url}).err, HasSubstr(said + "\n  Next: "));
    }
    m_Server.Respond_With("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.Url("/login") + "\r\n\r\n");
    elsewhere.Stop();
    EXPECT_THAT(Check_Url(m_Url).out, HasSubstr("refused; the request was redirected to '"));
    EXPECT_THAT(Verdict(Check_Url(m_Url)), EndsWith("; the request was redirected to '" + elsewhere.Url("/login") +
                                                    "' (error 12029), unless a download succeeds nevertheless.\n"));
    EXPECT_THAT(Run_On_Cache({"get", m_Url}).err,
                HasSubstr("Connection refused; the request was redirected there (error 12029)\n  Next: check that it"));
    m_Server.Respond_With("HTTP/1.1 302 Found\r\nLocation: https://h.test/\r\n\r\n");
    const std::map<std::string, std::string> proxy = {{"https_proxy", "127.0.0.1:1"}};
    EXPECT_THAT(Run_On_Cache({"explain", "--check", m_Url}, proxy).out,
                HasSubstr("; the request was redirected to 'https://h.test/' through it (error 12029), unless"));
    EXPECT_THAT(Run_On_Cache({"get", m_Url}, proxy).err, HasSubstr("; the request was redirected through it (error"));
}

TEST_F(Explain, WarnsWhereTheServerDoesNotSayTheSameEachTime) {
    EXPECT_THAT(Check_Url(m_Url).out, HasSubstr("Asked 3 times over new connections, the server says the same each "
                                                "time.\n"));
    const std::string monday = std::string("Last-Modified '") + Monday + "'";
    const std::string stamp = std::string("200 OK\r\nLast-Modified: ") + Monday + "\r\nContent-Length: ";
    const std::string chance = ", so requests may get different files.\n";
    const std::tuple<std::string, std::string, std::string, std::string> others[] = {
        {stamp + "5\r\n", monday + ", 4 bytes (2 times); " + monday + ", 5 bytes (1 time). ", chance, "downloaded"},
        {std::string("200 OK\r\nLast-Modified: ") + Tuesday + "\r\n",
         monday + ", 4 bytes (2 times); Last-Modified '" + Tuesday + "' (1 time). ",
         ", so every check can become a download.\n", "downloaded"},
        {"404 Not Found\r\nContent-Length: 0\r\n",
         monday + ", 4 bytes (2 times); the server responds with status 404 (not found) (1 time). ", chance,
         "depends"}};
    for (const auto& [other, step, consequence, expected] : others) {
        int connections = 0;
        Web_Server balancer([&](Server_Connection& client) {
            client.Read_Request();
            client.Send("HTTP/1.1 " + (++connections % 3 == 0 ? other : stamp + "4\r\n") + "\r\n");
        });
        const std::string url = balancer.Url("/a.xml", "127.0.0.1");
        const Tool_Result result = Check_Url(url);
        EXPECT_THAT(result.out, HasSubstr("Asked 3 times over new connections, the server does not say the same each "
                                          "time: " +
                                          step +
                                          "Behind a load balancer, publish the same file with the same time of "
                                          "change on every server.\n"));
        EXPECT_EQ(Verdict(result), "would be served from a new copy, unless the download fails. But the server does "
                                   "not say the same each time" +
                                       consequence);
        const json report = json::parse(Run_On_Cache({"explain", "--check", "--json", url}).out)[0];
        EXPECT_EQ(report["remote"]["differs"], true);
        EXPECT_EQ(report["expected"], expected);
    }
}

TEST_F(Explain, AsksEachAddressOfTheServersName) {
    std::list<Web_Server> nodes;
    for (const char* const address : {"127.0.0.2", "127.0.0.3"}) {
        nodes.emplace_back("", address, m_Server.Port()).Publish("/a.xml", "<a/>", Monday);
    }
    const auto check = [&](int addresses, const Words& more = {}) {
        Words arguments = {"explain", "--check", m_Server.Url("/a.xml", std::to_string(addresses) + ".nodes.test")};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Run_On_Cache(arguments, {{"LD_PRELOAD", QEL_LOCAL_NAMES}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    };
    EXPECT_THAT(check(3).out, HasSubstr("Asked 3 times over new connections and at 3 addresses of its name, the server "
                                        "says the same each time.\n"));
    EXPECT_EQ(nodes.back().Requests(), std::vector<std::string>{"HEAD /a.xml"});

    EXPECT_THAT(check(4).out, HasSubstr(" But no response comes from ::1: the server 4.nodes.test (port " +
                                        std::to_string(m_Server.Port()) + ") cannot be connected to: "));

    nodes.back().Publish("/a.xml", "<b/>", Tuesday);
    nodes.front().Stop();
    const Tool_Result result = check(3);
    EXPECT_THAT(result.out, AllOf(HasSubstr("', 4 bytes (3 times, 127.0.0.1); Last-Modified '" + std::string(Tuesday) +
                                            "', 4 bytes (127.0.0.3). Behind"),
                                  HasSubstr(". But no response comes from 127.0.0.2: the server 3.nodes.test (port")));
    EXPECT_THAT(Verdict(result), EndsWith("so every check can become a download.\n"));
    const json remote = json::parse(check(10, {"--json"}).out)[0]["remote"];
    EXPECT_EQ(remote["not_asked"], "2 more of its addresses were not asked.");
    EXPECT_EQ(remote["asked"].size(), 11U);
    EXPECT_EQ(remote["asked"][0]["address"], nullptr);
    EXPECT_EQ(remote["asked"][5]["address"], "127.0.0.3");
    EXPECT_EQ(remote["asked"][5]["last_modified"], Tuesday);
    EXPECT_EQ(remote["asked"][5]["content_length"], 4);

    m_Server.Respond_With("HTTP/1.1 302 Found\r\nLocation: http://127.0.0.3:" + std::to_string(m_Server.Port()) +
                          "/a.xml\r\nContent-Length: 0\r\n\r\n");
    EXPECT_THAT(check(2).out, HasSubstr("The addresses of the server that it redirects to were not asked one by one."));
}

TEST_F(Explain, ForetellsThatAFileIsTooLargeOrFindsNoRoom) {
    const auto expect_refusal = [this](int error, const std::string& why) {
        m_Server.Publish("/b.xml", std::string(2U << 20, 'b'), Monday);
        const std::string url = m_Server.Url("/b.xml");
        const Tool_Result result = Check_Url(url);
        EXPECT_EQ(result.exit_status, 1);
        const std::string said = why + " (error " + std::to_string(error) + ")";
        EXPECT_THAT(result.out, HasSubstr("But " + said + ": no new copy can be written.\n"));
        EXPECT_EQ(Verdict(result), "would not be served: " + said + ".\n");
        const json foretold = json::parse(Run_On_Cache({"explain", "--check", "--json", url}).out)[0];
        EXPECT_EQ(foretold["expected"], "failed");
        EXPECT_EQ(foretold["remote"]["refusal"], error);
        EXPECT_EQ(json::parse(Run_On_Cache({"get", "--json", url}).out)[0]["system_error"], error);
        Get_Copy(m_Url);
        EXPECT_EQ(Check_Url(m_Url).exit_status, 0) << "a small one";
    };
    Configure("LandscapeLargestFile = 1\n");
    expect_refusal(223, "the file is too large: LandscapeLargestFile allows less");
    Configure("");
    const std::string full = "the disk is full, as its last 5 % (1 GB at most) stay free";
    Tool_Run on_default = A_Run({"explain", "--check", m_Server.Url("/b.xml")});
    on_default.environment["XDG_CACHE_HOME"] = (m_Cache / "later").string();
    if (!With_Small_Disk(m_Cache, "1m", [&] {
            expect_refusal(112, full);
            EXPECT_EQ(Verdict(Run_Tool(on_default)), "would not be served: " + full + " (error 112).\n");
        })) {
        GTEST_SKIP() << "this user may mount no small disk";
    }
}

TEST_F(Explain, SaysWhereTheExpiryPeriodComesFrom) {
    Fetch();
    const std::string place = " minutes after a check (LandscapeCacheExpiryPeriod in " + m_Configuration.string();
    for (const auto& [configured, said] :
         {std::pair<std::string, std::string>{
              "", "0 minutes after a check (LandscapeCacheExpiryPeriod is not configured)."},
          {"LandscapeCacheExpiryPeriod = soon\n",
           "0" + place + " holds 'soon', which is not a number from 0 to 4294967295 and counts as 0)."},
          {"LandscapeCacheExpiryPeriod = -5\n",
           "4294967291" + place + " holds '-5', which is not a number from 0 to 4294967295 and counts as 4294967291)."},
          {"LandscapeCacheExpiryPeriod =\n", "0" + place + " is empty)."},
          {"LandscapeCacheExpiryPeriod = 0x10\n", "16" + place + " holds '0x10')."}}) {
        Configure(configured);
        EXPECT_THAT(Explain_Url(m_Url).out, HasSubstr("A copy is fresh for " + said));
    }
}

TEST_F(Explain, WarnsOfAMissingTraceDirectory) {
    for (const Words& command : {Words{"list"}, {"explain", m_Url}, {"get", m_Url}}) {
        EXPECT_THAT(Run_On_Cache(command, {{"QEL_TRACE_DIR", "/missing"}}).err,
                    HasSubstr("warning: the environment variable QEL_TRACE_DIR names no directory: '/missing'\n"));
        EXPECT_THAT(Run_On_Cache(command, {{"QEL_TRACE_DIR", m_Folder.string()}}).err, Not(HasSubstr("QEL_TRACE_DIR")));
    }
}

TEST_F(Explain, SaysWhatIsUsedInPlaceOfANumberOutOfRange) {
    for (const auto& [name, configured, used] :
         std::initializer_list<std::array<std::string, 3>>{{"LandscapeCacheExpiryPeriod", "4294967296", "0"},
                                                           {"LandscapeCacheExpiryPeriod", "9999999999", "0"},
                                                           {"LandscapeServerFileConnectTimeout", "0", "60"},
                                                           {"LandscapeServerFileConnectTimeout", "2147484", "2147483"},
                                                           {"LandscapeServerFileConnectTimeout", "4294967295", "60"},
                                                           {"LandscapeServerFileConnectTimeout", "4294967296", "60"},
                                                           {"LandscapeServerRetryAfter", "5000", "3600"},
                                                           {"LandscapeServerRetryAfter", "-1", "120"},
                                                           {"LandscapeServerRetryAfter", "4294967296", "3600"},
                                                           {"LandscapeLargestFile", "-1", "0"},
                                                           {"LandscapeLargestFile", "2147483648", "0"},
                                                           {"LandscapeLargestFile", "4294967296", "0"}}) {
        Configure(name + "=" + configured + "\n");
        const Tool_Result result = Run_On_Cache({"explain", "--json", m_Url});
        const std::string end = name == "LandscapeLargestFile" ? ", no limit\n" : "\n";
        EXPECT_THAT(result.err, HasSubstr(name + " = " + configured + ": not a number from "));
        EXPECT_THAT(result.err, HasSubstr(" and counts as " + used + end)) << name << configured;
        const json report = json::parse(result.out)[0];
        for (const json& setting : report["settings"]) {
            EXPECT_EQ(setting["value"], setting["name"] == name ? json(used) : setting["value"]) << name << configured;
        }
    }
}

TEST_F(Explain, WarnsOfWhatCannotBeMeantInTheConfiguration) {
    const std::string number = ": not a number from ";
    const fs::path open_file = m_Folder / "password";
    Write_File(open_file, "");
    fs::permissions(open_file, fs::perms(0644));
    const std::pair<std::string, std::string> lines[] = {
        {"LandscapeCacheExpiryPeriode = 5", "LandscapeCacheExpiryPeriode is unknown; did you mean "
                                            "LandscapeCacheExpiryPeriod?"},
        {"LandscapeCacheExpiryPeriod = soon",
         "LandscapeCacheExpiryPeriod = soon" + number + "0 to 4294967295 and counts as 0"},
        {"CertErrorHandlingMode = 3", "CertErrorHandlingMode = 3" + number + "0 to 2 and counts as 0"},
        {"CertErrorHandlingMode =", "CertErrorHandlingMode is empty" + number + "0 to 2 and counts as 0"},
        {"TraceDirectory = /missing", "TraceDirectory = /missing: no such directory"},
        {"TraceDirectory = /etc/passwd", "TraceDirectory = /etc/passwd: not a directory"},
        {"[Share]\nPort = 1", "[Share] is an unknown section; did you mean [Shares]?"},
        {"[Shares]\nColour = blue",
         "Colour is unknown; [Shares] has Timeout, Port, User, Workgroup, PasswordFile, Servers, Signing"},
        {"[HKEY_CURRENT_USER\\software\\QEL\\QELLogon\\Options]\nPort = 1\nTraceDirectory = /tmp",
         "[HKEY_CURRENT_USER\\software\\QEL\\QELLogon\\Options] is an unknown section; did you mean "
         "[Software\\QEL\\QELLogon\\Options]?"},
        {"[QEL\\Shares]", "[QEL\\Shares] is an unknown section; did you mean [Shares]?"},
        {"[Options]\ntracedirectory = /missing\nLandscapeLargestFile = x",
         "tracedirectory stands in [Options], which the cache does not read; put it below "
         "[Software\\QEL\\QELLogon\\Options]"},
        {"[Shares]\nsigning = on", "[Shares] signing = on: not \"required\""},
        {"[Shares]\nPasswordFile = /missing", "[Shares] PasswordFile = /missing: No such file or directory"},
        {"[Shares]\nPasswordFile = " + open_file.string(),
         "[Shares] PasswordFile = " + open_file.string() + ": open to others; chmod 600 closes it"},
        {"[Software/QEL/QELLogon/Options]", "[Software/QEL/QELLogon/Options] is an unknown section; did you mean "
                                            "[Software\\QEL\\QELLogon\\Options]?"}};
    for (const auto& [text, fault] : lines) {
        Configure(text + "\n");
        const std::string expected =
            "qelfilecache: warning: the configuration has a fault: " + m_Configuration.string() + ", line " +
            (text.starts_with("[Shares]") || text.starts_with("[Options]") ? "3: " : "2: ") + fault + "\n";
        EXPECT_EQ(Explain_Url(m_Url).err, expected);
    }
    Write_File(m_Configuration, "Colour = blue\nLandscapeCacheExpiryPeriod = 60\nPort = 1\n");
    EXPECT_THAT(
        Explain_Url(m_Url).err,
        AllOf(EndsWith(", line 2: LandscapeCacheExpiryPeriod stands in no section; put it below "
                       "[Software\\QEL\\QELLogon\\Options]\nqelfilecache: warning: the configuration has a "
                       "fault: " +
                       m_Configuration.string() + ", line 3: Port stands in no section; put it below [Shares]\n"),
              Not(HasSubstr("Colour"))));
    Configure("CertErrorHandlingMode = 1\ncerterrorhandlingmode = 1\n[Shares\n");
    for (const Words& arguments : {Words{"list"}, {"explain", m_Url}, {"get", m_Url}, {"prefetch", "/dev/null"}}) {
        EXPECT_THAT(Run_On_Cache(arguments).err,
                    AllOf(HasSubstr("warning: a part of the configuration cannot be used and is ignored: " +
                                    m_Configuration.string() + ": line 4: the section has no ']' at its end\n  Next: "),
                          HasSubstr("line 3: certerrorhandlingmode = 1: given twice; the first value is used\n")));
    }
    Configure("Colour = blue\nCertErrorWhiteList = a\nCertErrorWhiteList = b\nCertErrorHandlingMode = 0x2\n"
              "LandscapeCacheExpiryPeriod = -1\n[Another]\nPort = 0\nTraceDirectories = a\n[Shares]\nServers = "
              "a\nServers = b\n");
    EXPECT_EQ(Explain_Url(m_Url).err, "") << "what others keep there, and what is right";
}

TEST_F(Explain, SaysWhichValueOfTheSharesIsWrong) {
    const std::tuple<std::string, std::string, std::string> configurations[] = {
        {"[Shares]\nport = x\n", ", line 2: [Shares] p", "ort = x: not a number from 1 to 65535"},
        {"[Share]\nPort = 1\n[Shares]\nPort = 2\nPort = 3\nTimeout = 0\n", ", line 6: [Shares] T",
         "imeout = 0: not a number from 1 to 3600"},
        {"[Shares]\nSigning =\n", ", line 2: [Shares] S", "igning is empty: not \"required\""},
        {"[Shares]\nServers = a\nServers = b, c\n", ", line 3: [Shares] S",
         "ervers = b, c: not a name; each has a line of its own"},
        {"[Shares]\nUser = " + std::string(300, 'u') + "\n", ", line 2: [Shares] U",
         "ser = " + std::string(200, 'u') + "...: too long"}};
    for (const auto& [text, place, fault] : configurations) {
        Write_File(m_Configuration, text);
        const Tool_Result result = Check_Url("\\\\server\\share\\a.xml");
        const std::string cause = "he configuration is not valid: " + m_Configuration.string() + place + fault;
        EXPECT_THAT(result.out, HasSubstr("Error 1610: T" + cause + ". Correct it."));
        EXPECT_THAT(Verdict(result), HasSubstr("t" + cause + " (error 1610)"));
        const std::string said = Run_On_Cache({"get", "\\\\server\\share\\a.xml"}).err;
        EXPECT_THAT(said, HasSubstr(fault.substr(0, fault.find(' ')) +
                                    " (error 1610)\n  Next: correct it as the warning says.\n"));
        EXPECT_EQ(said.find(fault), said.rfind(fault)) << said;
    }
}

TEST_F(Explain, NamesTheCacheAndItsUserWhereItFindsNothing) {
    const std::string cache = "he cache in '" + m_Cache.string() + "' of user '";
    EXPECT_THAT(Explain_Url(m_Url).out,
                AllOf(HasSubstr("T" + cache), HasSubstr("' has no entry for it, so there is no copy. Every character"),
                      HasSubstr("; --cache-dir names another directory.")));
    EXPECT_THAT(Run_On_Cache({"list"}).err, AllOf(StartsWith("qelfilecache: note: t" + cache),
                                                  EndsWith("' is empty; --cache-dir names another directory\n")));
    EXPECT_THAT(Run({"list"}).err, AllOf(HasSubstr("'" + m_Default_Cache.string() + "' of user"),
                                         EndsWith("' does not exist yet; --cache-dir names another directory\n")));
    Fetch();
    EXPECT_THAT(Run_On_Cache({"list", "c.xml"}).err,
                AllOf(StartsWith("qelfilecache: note: the only entry of t" + cache),
                      EndsWith("' does not match; --cache-dir names another directory\n")));
}

TEST_F(Explain, OfACopysOwnPathExplainsItsAddress) {
    Fetch();
    fs::create_directory_symlink(m_Cache, m_Folder / "link");
    const std::string name = fs::path(m_Copy).filename().string();
    for (const std::string& path : {m_Copy, "cache/" + name, "./config/../cache/" + name, "link/" + name, name}) {
        const Tool_Result result = Explain_Url(path);
        EXPECT_THAT(result.out, StartsWith(path + "\n  1. '" + path + "' is the cache's own copy of '" + m_Url +
                                           "'. What follows is about that address.\n  2. It is a web address"));
        EXPECT_THAT(Verdict(result), StartsWith("would be served from the copy without asking the server until"));
        EXPECT_EQ(json::parse(Run_On_Cache({"explain", "--json", path}).out)[0]["request"], path);
    }
}

TEST_F(Explain, OfACopyThatNoListNamesSaysThatGetRefuses) {
    Fetch();
    fs::remove(Metadata_File());
    const std::string cause =
        "the cache directory '" + m_Cache.string() + "' holds 1 file named like a copy, but no list";
    const std::string name = fs::path(m_Copy).filename().string();
    for (const auto& [request, verdict] :
         {std::pair<std::string, std::string>{m_Url, "would not be served by 'qelfilecache get': " + cause},
          {m_Copy, "would return the path itself. But 'qelfilecache get' refuses"},
          {name, "would not be served: there is no such local file"}}) {
        const Tool_Result result = Explain_Url(request);
        EXPECT_THAT(Verdict(result), StartsWith(verdict));
        EXPECT_THAT(result.out, HasSubstr("But 'qelfilecache get' refuses: " + cause + " of copies, so the first"));
        EXPECT_THAT(result.out,
                    HasSubstr(request == m_Url ? ". The front end's request would be served from a new copy, if" : ""));
        EXPECT_EQ(
            result.out.find("' is named like a copy of the cache, but no entry names it: its address is unknown.") !=
                std::string::npos,
            request != m_Url);
        EXPECT_THAT(Run_On_Cache({"get", request}).err, HasSubstr(" holds 1 file named like a copy, but no list of"));
    }
}

TEST_F(Explain, OfAListThatCannotBeWrittenSaysThatGetRefuses) {
    Fetch();
    const Rights_Left none(Metadata_File(), fs::perms::owner_read);
    const Tool_Result result = Run_With_Ordinary_Rights(A_Run_On_Cache({"explain", "--json", m_Url}));
    EXPECT_EQ(result.exit_status, 1);
    const json report = json::parse(result.out)[0];
    EXPECT_EQ(report["expected"], "failed");
    const std::string cause = "the cache's metadata file '" + Metadata_File().string() +
                              "' cannot be read and written; change its permissions, or move it away";
    EXPECT_THAT(report["verdict"].get<std::string>(),
                AllOf(StartsWith("would not be served by 'qelfilecache get': " + cause),
                      HasSubstr(". The front end's request would be served from the copy without asking")));
    EXPECT_THAT(Run_With_Ordinary_Rights(A_Run_On_Cache({"list"})).err,
                HasSubstr("warning: 'qelfilecache get' refuses: " + cause));
}

TEST_F(Explain, SaysWhyACopyCannotBeRead) {
    Fetch();
    const std::string copy = " copy '" + m_Copy + "'";
    {
        const Rights_Left none(m_Copy, fs::perms::none);
        EXPECT_EQ(Run_With_Ordinary_Rights(A_Run_On_Cache({"list"})).err,
                  "qelfilecache: warning: the" + copy + " cannot be read: Permission denied\n");
        const Tool_Result result = Run_With_Ordinary_Rights(A_Run_On_Cache({"explain", "--check", m_Url}));
        EXPECT_THAT(result.out,
                    HasSubstr("But the copy cannot be read: Permission denied. Next: change its permissions. "
                              "Or 'qelfilecache clear REQUEST' deletes the copy, and the next request "));
        EXPECT_THAT(Verdict(result), EndsWith(" But the copy cannot be read: Permission denied.\n"));
        EXPECT_EQ(Run_With_Ordinary_Rights(A_Run_On_Cache({"get", m_Url})).err,
                  "qelfilecache: warning: '" + m_Url + "': the" + copy +
                      " cannot be read: Permission denied\n  Next: change its permissions. Or 'qelfilecache clear "
                      "REQUEST' deletes the copy, and the next request fetches the file again.\n");
    }
    fs::remove(m_Copy);
    fs::create_directory(m_Copy);
    const Tool_Result result = Check_Url(m_Url);
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(result.out, HasSubstr("its" + copy + " is a directory. Next: remove it; the next request makes a new"));
    EXPECT_THAT(Verdict(result), StartsWith("would be served from a new copy"));
    EXPECT_NE(Get_Copy(m_Url), m_Copy);
}

TEST_F(Explain, WarnsOfAListThatIsCut) {
    m_Server.Publish("/b.xml", "", Monday);
    Get_Copy(m_Server.Url("/b.xml"));
    Fetch();
    const std::string list = Content_Of(Metadata_File());
    std::string twice = list;
    twice.replace(twice.find("/b.xml\n"), 2, "/a");
    const std::pair<std::string, const char*> lists[] = {
        {list.substr(0, list.rfind("http")), "announces 2 entries and holds 1: the others are lost"},
        {list.substr(0, list.size() - 8), "ends within a line, so its last address may be cut"},
        {twice, "announces 2 entries and holds 1: an address is there twice, or a line is empty"}};
    for (const auto& [content, fault] : lists) {
        Write_File(Metadata_File(), content);
        for (const Words& arguments : {Words{"list"}, {"explain", m_Url}}) {
            EXPECT_THAT(Run_On_Cache(arguments).err,
                        HasSubstr("warning: the metadata file '" + Metadata_File().string() + "' " + fault));
        }
    }
}

TEST_F(Explain, OfLocalPathsAndRequestsThatCannotBeServed) {
    for (const char* const name : {"local.xml", "tab\t.xml"}) {
        Write_File(m_Folder / name, "");
        const Tool_Result local = Explain_Url(name);
        EXPECT_EQ(local.exit_status, 0);
        EXPECT_EQ(Run_On_Cache({"get", name}).exit_status, 0);
        EXPECT_EQ(Verdict(local), "would return the path itself.\n");
    }
    fs::create_symlink("nowhere", m_Folder / "dangling");
    fs::create_symlink("loop", m_Folder / "loop");
    ASSERT_EQ(::mkfifo((m_Folder / "pipe").c_str(), 0600), 0);
    const std::pair<const char*, const char*> hopeless[] = {
        {"dangling", "it is a link to 'nowhere', which does not exist"},
        {"loop", "it is a link to 'loop', which leads back to itself"},
        {"pipe", "it is a pipe (FIFO), not a file"},
        {"/dev/null", "it is a device, not a file"},
        {"HTTP://server/a", "'HTTP' is not a scheme that the cache serves; it took the request for a local path"},
        {"file:/x", "this form of file URL is not supported"},
        {"http:///x", "the address names no server"},
        {"local\n.xml", "the request contains a control character"},
        {"missing\t.xml", "there is no such local file"},
        {"", "the request is empty"}};
    for (const auto& [request, cause] : hopeless) {
        const Tool_Result result = Explain_Url(request);
        EXPECT_EQ(result.exit_status, 1) << request;
        EXPECT_THAT(result.out, HasSubstr(std::string("But ") + cause + ". Next: "));
        EXPECT_EQ(Verdict(result), std::string("would not be served: ") + cause + ".\n");
    }
}

TEST_F(Explain, SaysThatALocalFileIsClosedToThisUser) {
    const fs::path closed = m_Folder / "closed";
    fs::create_directory(closed);
    Write_File(closed / "x", "");
    {
        const Rights_Left none(closed, fs::perms::none);
        const std::string cause = "access to the local file is denied";
        const Tool_Result result = Run_With_Ordinary_Rights(A_Run_On_Cache({"explain", "closed/x"}));
        EXPECT_EQ(Verdict(result), "would not be served: " + cause + ".\n");
        EXPECT_THAT(Run_With_Ordinary_Rights(A_Run_On_Cache({"get", "closed/x"})).err, HasSubstr(cause));
    }
    const Rights_Left none(closed / "x", fs::perms::none);
    const std::string fault = "cannot be read: Permission denied";
    const Tool_Result result = Run_With_Ordinary_Rights(A_Run_On_Cache({"explain", "closed/x"}));
    EXPECT_THAT(result.out, HasSubstr("But it " + fault + ". Next: change its permissions.\n"));
    EXPECT_EQ(Verdict(result), "would return the path itself. But the file " + fault + ".\n");
    EXPECT_EQ(Run_With_Ordinary_Rights(A_Run_On_Cache({"get", "closed/x"})).err,
              "qelfilecache: warning: 'closed/x': the file " + fault + "\n  Next: change its permissions.\n");
}

TEST_F(Explain, SaysThatTheDirectoryCannotBeWritten) {
    const auto explained = [this](const Tool_Run& run) {
        const Tool_Result result = Run_With_Ordinary_Rights(run);
        EXPECT_EQ(result.exit_status, Verdict(result).starts_with("would not be served") ? 1 : 0);
        return Verdict(result);
    };
    const std::string may_be_served = "would be served from a new copy, if";
    EXPECT_THAT(explained(A_Run_On_Cache({"explain", m_Url})), StartsWith(may_be_served));
    EXPECT_THAT(explained(A_Run({"explain", m_Url})), StartsWith(may_be_served));
    EXPECT_FALSE(fs::exists(m_Home / ".cache"));
    const Rights_Left of_cache(m_Cache, Read_And_Enter);
    const Rights_Left of_home(m_Home, Read_And_Enter);
    EXPECT_EQ(explained(A_Run_On_Cache({"explain", m_Url})),
              "would not be served: the cache directory '" + m_Cache.string() + "' is not writable for this user.\n");
    EXPECT_EQ(explained(A_Run({"explain", m_Url})), "would not be served: the default cache directory '" +
                                                        m_Default_Cache.string() + "' cannot be created: '" +
                                                        m_Home.string() + "' is not writable for this user.\n");
}

TEST_F(Explain, AsJsonHoldsAllThatIsKnown) {
    Fetch();
    const json requests = json::parse(Run_On_Cache({"explain", "--json", "--check", m_Url, "missing.xml"}).out);
    const json& web = requests.at(0);
    EXPECT_EQ(web["request"], m_Url);
    EXPECT_EQ(web["entry"]["copy"], m_Copy);
    EXPECT_EQ(web["entry"]["fresh"], true);
    EXPECT_EQ(web["remote"]["error"], nullptr);
    EXPECT_EQ(web["certificate"]["mode"], 0);
    EXPECT_EQ(web["expected"], "fresh");
    EXPECT_EQ(requests.at(1)["kind"], "local");
    EXPECT_EQ(requests.at(1)["entry"], nullptr);
    EXPECT_EQ(requests.at(1)["remote"]["age"], "");
    EXPECT_EQ(requests.at(1)["remote"]["status"], nullptr);
}

TEST_F(Explain, WrapsItsStepsToTheTerminal) {
    Fetch();
    const std::string steps = Run_On_Cache({"explain", m_Url}, {{"COLUMNS", "60"}}).out;
    EXPECT_THAT(steps, Not(ContainsRegex("\n[^\n/]{61}"))) << "paths are not broken";
    EXPECT_THAT(steps, ContainsRegex("\n     [a-z]"));
}

/// What the program says of a request with --check, does with it then, and finds in the trace of that, for random
/// states: QEL_FORETOLD_STATES of them, from QEL_SEED on.
TEST_F(Explain, ForetellsWhatGetDoesAndTraceReports) {
    const int first = Amount("QEL_SEED", static_cast<int>(std::random_device()() / 4));
    const int states = Amount("QEL_FORETOLD_STATES", 5);
    std::cout << "seed: QEL_SEED=" << first << '\n';
    for (int seed = first; seed != first + states && !HasFailure(); ++seed) {
        SCOPED_TRACE("QEL_SEED=" + std::to_string(seed));
        std::mt19937 random(static_cast<unsigned int>(seed));
        const auto one_of = [&random](const std::vector<std::string>& texts) { return texts[random() % texts.size()]; };
        for (const auto& file : fs::directory_iterator(m_Cache)) {
            fs::remove(file.path());
        }
        Web_Server server;
        server.Publish("/a.xml", "<a/>", Monday);
        const std::string url = server.Url("/a.xml");
        if (random() % 4 != 0) {
            const std::string copy = Get_Copy(url);
            Write_File(m_Cache / Stray_Copy, "");
            if (random() % 4 == 0) {
                fs::remove(copy);
            }
        }
        Configure("LandscapeCacheExpiryPeriod=" + one_of({"60", "0", "0", "0"}) + "\nLandscapeLargestFile=1\n");
        const std::string redirect = " 302 Found\r\nLocation: ";
        const std::string response =
            one_of({"", "", "", "", "stopped", "new", "large", " 404 Not Found", " 405 Method Not Allowed",
                    redirect + m_Url, redirect + url, "no HTTP", " 200 OK"});
        if (response == "stopped") {
            server.Stop();
        } else if (response == "new" || response == "large") {
            server.Publish("/a.xml", std::string(response == "new" ? 1 : 2U << 20, 'b'), Tuesday);
        } else if (!response.empty()) {
            server.Respond_With("HTTP/1.1" + response + "\r\nContent-Length: 0\r\n\r\n");
        }
        Write_File(m_Folder / "local.xml", "");
        const std::string request = one_of(
            {url, url, url, url, url, url, "local.xml", "missing.xml", "http:///x", "file:/x", "a\nb", url + "/b c"});

        const auto before = Everything_In_Cache();
        const json foretold = json::parse(Run_On_Cache({"explain", "--json", "--check", "--", request}).out)[0];
        EXPECT_EQ(Everything_In_Cache(), before);

        const fs::path traces = m_Folder / ("traces" + std::to_string(seed));
        fs::create_directories(traces);
        const Tool_Result got = Run({"--trace-level", "4", "--trace-dir", traces.string(), "--cache-dir",
                                     m_Cache.string(), "get", "--", request});
        const json calls =
            json::parse(Run({"trace", "--json", (traces / *Names_In(traces).begin()).string()}).out)["calls"];
        const std::string outcome = calls.back()["outcome"];
        EXPECT_EQ(calls.back()["operation"], "get");
        EXPECT_EQ(got.exit_status, outcome == "failed" ? 1 : 0);
        const std::string expected = foretold["expected"];
        if (expected == "depends") { // on the download alone, as the server refuses HEAD
            EXPECT_EQ(foretold["remote"]["status"], 405) << foretold;
        } else {
            EXPECT_EQ(outcome, expected) << foretold << calls.back();
        }
    }
}

TEST_F(Explain, SaysWhatACertificateErrorLeadsTo) {
    const Certificate_Authority authority(m_Folder, "authority");
    const Web_Server server(
        [](Server_Connection& client) {
            client.Read_Request();
            client.Send(Web_Server::Empty_Response);
        },
        authority.Issue("server", {.name = "localhost", .ends = std::chrono::hours(-1)}));
    const std::string url = server.Url("/a.xml", "localhost");
    const auto expect = [&](const std::string& configuration, const std::string& handling, const std::string& second,
                            const std::string& verdict) {
        Configure(configuration);
        const Tool_Result result =
            Run_On_Cache({"explain", "--check", url}, {{"SSL_CERT_FILE", authority.File().string()}});
        EXPECT_THAT(result.out, AllOf(HasSubstr(handling), HasSubstr(second)));
        EXPECT_THAT(Verdict(result), EndsWith(verdict));
        EXPECT_EQ(result.exit_status, verdict.ends_with("fails.\n") ? 0 : 1);
        return result.out;
    };
    const std::string expired = " has expired or is not yet valid (certificate has expired; error 12037).\n";
    EXPECT_THAT(expect("", "the request fails: certificate errors are never accepted",
                       " Renew it, or correct this machine's date. A second attempt failed too.", expired),
                HasSubstr("Error 12037: The certificate of the server localhost (port "));
    expect("CertErrorHandlingMode = 1\n", "the request fails: mode 1, and the address is not on the white list",
           "There is no second attempt: the configuration does not allow one.", expired);
    expect("CertErrorHandlingMode = 1\nCertErrorWhiteList = " + url + "\n",
           "it is accepted all the same: mode 1, and the address is on the white list",
           "A second attempt ignored the certificate error and succeeded.",
           "would be served from a new copy, unless the download fails.\n");
}

} // namespace
